// Where every operation of the plug-in interfaces sits in its virtual table: a plug-in built on its
// own calls and is called by position, so the positions are those of the interfaces' description
// (a virtual destructor takes two places). Sizes and field offsets are checked when the public
// library is built; the order inside a table can only be read at run time, from the member
// function pointers.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include <qvn/cloudmanager/ICloudConnectorObserver.h>
#include <qvn/cloudmanager/IConnectorPlugin.h>
#include <qvn/cloudmanager/IDataModelPlugin.h>
#include <qvn/cloudmanager/common/Broker.h>
#include <qvn/cloudmanager/common/StatusReporter.h>
#include <qvn/cloudmanager/common/db/IDbSettingsAccessor.h>

namespace qvn::cloudmanager {
namespace {

// The table index of a virtual member function, -1 for a non-virtual one. The C++ ABI in use
// here stores a virtual member's table offset in the pointer's first word, marked by its low bit
// (x86) or by the low bit of the second word (ARM).
template <typename F>
std::ptrdiff_t slotOf(F member) {
    static_assert(sizeof(F) == 2 * sizeof(std::ptrdiff_t));
    std::ptrdiff_t words[2];
    std::memcpy(words, &member, sizeof(words));
    const auto entry = static_cast<std::ptrdiff_t>(sizeof(void*));
#if defined(__arm__) || defined(__aarch64__)
    return (words[1] & 1) != 0 ? words[0] / entry : -1;
#else
    return (words[0] & 1) != 0 ? (words[0] - 1) / entry : -1;
#endif
}

struct Slot {
    const char* operation;
    std::ptrdiff_t slot;
    std::ptrdiff_t expected;
};

TEST(InterfaceLayout, OperationsSitWhereSeparatelyBuiltPluginsExpectThem) {
    using common::Broker;
    using common::IMessage;
    using common::db::IDbSettings;
    using common::db::IDbSettingsAccessor;
    using common::db::ISettingsChangeObserver;
    const Slot slots[] = {
        {"IMessage::toString", slotOf(&IMessage::toString), 4},
        {"IMessage::value", slotOf(&IMessage::value), 5},
        {"Broker::Subscriber::onMessage", slotOf(&Broker::Subscriber::onMessage), 2},
        {"Broker::RequestSubscriber::onRequest", slotOf(&Broker::RequestSubscriber::onRequest), 2},
        {"Broker::RequestSubscriber::onRequestAsync", slotOf(&Broker::RequestSubscriber::onRequestAsync), 3},
        {"Broker::subscribe (not virtual)", slotOf(&Broker::subscribe), -1},
        {"ICloudConnectorObserver::triggerAction", slotOf(&ICloudConnectorObserver::triggerAction), 2},
        {"ISettingsChangeObserver::onSettingsChanged", slotOf(&ISettingsChangeObserver::onSettingsChanged), 2},
        {"IDbSettings::isEnabled", slotOf(&IDbSettings::isEnabled), 2},
        {"IDbSettingsAccessor::getSettings", slotOf(&IDbSettingsAccessor::getSettings), 2},
        {"IDbSettingsAccessor::addObserver", slotOf(&IDbSettingsAccessor::addObserver), 4},
        {"IDbSettingsAccessor::removeObserver", slotOf(&IDbSettingsAccessor::removeObserver), 5},
        {"IConnectorPlugin::createConnectorFactory", slotOf(&IConnectorPlugin::createConnectorFactory), 2},
        {"IConnectorPlugin::createSettingsAccessorFactory", slotOf(&IConnectorPlugin::createSettingsAccessorFactory),
         3},
        {"ISettingsAccessorFactory::create", slotOf(&ISettingsAccessorFactory::create), 2},
        {"ICloudConnectorFactory::create", slotOf(&ICloudConnectorFactory::create), 2},
        {"ICloudConnector::start", slotOf(&ICloudConnector::start), 2},
        {"ICloudConnector::shutdown", slotOf(&ICloudConnector::shutdown), 3},
        {"ICloudConnector::stop", slotOf(&ICloudConnector::stop), 4},
        {"ICloudConnector::setObserver", slotOf(&ICloudConnector::setObserver), 5},
        {"IDataModelPlugin::getFactory", slotOf(&IDataModelPlugin::getFactory), 2},
        {"IDataModelPlugin::activate", slotOf(&IDataModelPlugin::activate), 3},
        {"IDataModelPlugin::subscribeDependencies", slotOf(&IDataModelPlugin::subscribeDependencies), 4},
        {"IDataModelPlugin::waitForDependencies", slotOf(&IDataModelPlugin::waitForDependencies), 5},
        {"IDataModelPlugin::unsubscribeDependencies", slotOf(&IDataModelPlugin::unsubscribeDependencies), 6},
        {"IDataModelFactory::create", slotOf(&IDataModelFactory::create), 2},
        {"IDataModelFactory::getDescriptors", slotOf(&IDataModelFactory::getDescriptors), 3},
        // The destructor comes last here (places 5 and 6).
        {"IDataModel::deinit", slotOf(&IDataModel::deinit), 0},
        {"IDataModel::init", slotOf(&IDataModel::init), 1},
        {"IDataModel::connect", slotOf(&IDataModel::connect), 2},
        {"IDataModel::start", slotOf(&IDataModel::start), 3},
        {"IDataModel::stop", slotOf(&IDataModel::stop), 4},
        {"IStatusReporter::setStatus", slotOf(&common::IStatusReporter::setStatus), 0},
        {"IStatusReporter::setExternalStatus", slotOf(&common::IStatusReporter::setExternalStatus), 1},
    };
    for (const Slot& s : slots) {
        EXPECT_EQ(s.expected, s.slot) << s.operation;
    }
}

}  // namespace
}  // namespace qvn::cloudmanager
