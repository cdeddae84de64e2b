// Plug-ins are libraries built on their own, against the interfaces as they are described rather
// than against these headers. What their objects and the records the daemon hands them look like
// in memory is therefore fixed: the interfaces hold their virtual table and nothing else, the
// broker one pointer, the records their fields in the described order. A change here breaks every
// plug-in built elsewhere; the build stops instead. (The order inside the virtual tables cannot be
// read at compile time; the interface layout test checks it.)

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <qvn/cloudmanager/ConnectionSettings.h>
#include <qvn/cloudmanager/Descriptor.h>
#include <qvn/cloudmanager/ICloudConnectorObserver.h>
#include <qvn/cloudmanager/IConnectorPlugin.h>
#include <qvn/cloudmanager/IDataModelPlugin.h>
#include <qvn/cloudmanager/common/Broker.h>
#include <qvn/cloudmanager/common/StatusReporter.h>
#include <qvn/cloudmanager/common/db/IDbSettingsAccessor.h>

// The records hold library types (strings, shared pointers, a set) that are not all standard
// layout; their offsets are still fixed for a class without virtual bases, which is all that is
// asked of offsetof here.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace qvn::cloudmanager {
namespace {

using common::Broker;

constexpr std::size_t kPointer = sizeof(void*);
constexpr std::size_t kString = sizeof(std::string);
constexpr std::size_t kShared = sizeof(std::shared_ptr<int>);

constexpr std::size_t roundUp(std::size_t n, std::size_t alignment) {
    return (n + alignment - 1) / alignment * alignment;
}

template <typename T>
constexpr bool onlyAVirtualTable = std::is_polymorphic_v<T> && sizeof(T) == kPointer;

static_assert(onlyAVirtualTable<common::IMessage>);
static_assert(onlyAVirtualTable<Broker::Subscriber>);
static_assert(onlyAVirtualTable<Broker::RequestSubscriber>);
static_assert(onlyAVirtualTable<ICloudConnectorObserver>);
static_assert(onlyAVirtualTable<common::db::ISettingsChangeObserver>);
static_assert(onlyAVirtualTable<common::db::IDbSettings>);
static_assert(onlyAVirtualTable<common::db::IDbSettingsAccessor>);
static_assert(onlyAVirtualTable<IConnectorPlugin>);
static_assert(onlyAVirtualTable<ISettingsAccessorFactory>);
static_assert(onlyAVirtualTable<ICloudConnectorFactory>);
static_assert(onlyAVirtualTable<ICloudConnector>);
static_assert(onlyAVirtualTable<IDataModelPlugin>);
static_assert(onlyAVirtualTable<IDataModelFactory>);
static_assert(onlyAVirtualTable<IDataModel>);
static_assert(onlyAVirtualTable<common::IStatusReporter>);

// The pointer to its implementation, nothing else. (Whether a unique_ptr member leaves the class
// standard-layout differs between compilers over the same library, so the size says it.)
static_assert(sizeof(Broker) == kPointer && !std::is_polymorphic_v<Broker>);

static_assert(std::is_standard_layout_v<Broker::Statistics> && sizeof(Broker::Statistics) == 16);
static_assert(offsetof(Broker::Statistics, topics) == 0 && offsetof(Broker::Statistics, subscriptions) == 4 &&
              offsetof(Broker::Statistics, requestSubscriptions) == 8 && offsetof(Broker::Statistics, tasks) == 12);

static_assert(offsetof(TlsConfiguration, caFilePath) == 0 && offsetof(TlsConfiguration, allowedCiphers) == kString &&
              offsetof(TlsConfiguration, shouldVerifyServer) == 2 * kString &&
              sizeof(TlsConfiguration) == roundUp(2 * kString + 1, alignof(std::string)));

static_assert(offsetof(CipherConfig, cipherLibPath) == 0 && offsetof(CipherConfig, cipherName) == kString &&
              sizeof(CipherConfig) == 2 * kString);

static_assert(offsetof(Dependencies, broker) == 0 && offsetof(Dependencies, connectorFactory) == kPointer &&
              offsetof(Dependencies, observer) == 2 * kPointer && sizeof(Dependencies) == 3 * kPointer);

static_assert(offsetof(ConnectorContext, broker) == 0 && offsetof(ConnectorContext, descriptors) == kPointer &&
              offsetof(ConnectorContext, settingsAccessor) == 2 * kPointer &&
              offsetof(ConnectorContext, tlsConfiguration) == 2 * kPointer + kShared &&
              offsetof(ConnectorContext, cipherConfig) == 3 * kPointer + kShared &&
              sizeof(ConnectorContext) == 4 * kPointer + kShared);

// A 32-bit value, eleven strings, the children, the ordered set.
constexpr std::size_t kFirstText = roundUp(sizeof(std::uint32_t), alignof(std::string));
constexpr std::size_t kChildren = kFirstText + 11 * kString;
constexpr std::size_t kAttributes = kChildren + sizeof(std::vector<Descriptor>);
static_assert(offsetof(Descriptor, id) == 0 && offsetof(Descriptor, name) == kFirstText &&
              offsetof(Descriptor, component) == kFirstText + kString &&
              offsetof(Descriptor, componentInstance) == kFirstText + 2 * kString &&
              offsetof(Descriptor, variable) == kFirstText + 3 * kString &&
              offsetof(Descriptor, variableInstance) == kFirstText + 4 * kString &&
              offsetof(Descriptor, dataType) == kFirstText + 5 * kString &&
              offsetof(Descriptor, unit) == kFirstText + 6 * kString &&
              offsetof(Descriptor, mutability) == kFirstText + 7 * kString &&
              offsetof(Descriptor, device) == kFirstText + 8 * kString &&
              offsetof(Descriptor, channel) == kFirstText + 9 * kString &&
              offsetof(Descriptor, defaultValue) == kFirstText + 10 * kString &&
              offsetof(Descriptor, children) == kChildren && offsetof(Descriptor, attributes) == kAttributes &&
              sizeof(Descriptor) == roundUp(kAttributes + sizeof(std::set<std::uint32_t>), alignof(Descriptor)));

// Its table, the factory pointer and the six connectors.
static_assert(sizeof(common::StatusReporter) == 2 * kPointer + 6 * kShared);

}  // namespace
}  // namespace qvn::cloudmanager
