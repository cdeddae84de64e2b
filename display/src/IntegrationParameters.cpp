#include "IntegrationParameters.h"

#include <exception>

#include <qvn/common/lwjson/Deserializer.h>
#include <qvn/support/InputFile.h>

#include "ModelLog.h"

namespace qvn::display::vrx {

Topology topologyFromText(const std::string& text) {
    if (text == "AC" || text == "ac") return Topology::AC;
    if (text == "DC" || text == "dc") return Topology::DC;
    return Topology{0};
}

void readIntegrationParameters(const std::string& path, Station& station) {
    std::string text;
    try {
        text = qvn::support::readInputFile(path, qvn::support::kConfigFileLimit);
    } catch (const qvn::support::InputFileError& e) {
        SPDLOG_LOGGER_ERROR(modelLogger(), "Product integration json file is broken: {}", e.what());
        return;
    }

    try {
        using qvn::common::lwjson::Deserializer;
        Deserializer json(Deserializer::Options{1});
        json.importJson(text);
        const auto& stationToken = json.getMember(json.root(), "station");
        station.creditCardPaymentAvailable =
            json.extractValue<bool>(json.getMember(stationToken, "creditCardPaymentAvailable"));
        const auto& identification = json.getMember(stationToken, "identification");
        station.specifications.topology =
            topologyFromText(json.extractValue<std::string>(json.getMember(identification, "topology")));
        station.specifications.commercialPower =
            json.extractValue<std::string>(json.getMember(identification, "commercialPower"));
    } catch (const std::exception& e) {
        SPDLOG_LOGGER_WARN(modelLogger(), "Failed to get station product integration parameters from JSON: {} ",
                           e.what());
    }
}

}  // namespace qvn::display::vrx
