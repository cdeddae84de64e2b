#pragma once

namespace qvn::cloudmanager {

// Implemented by the daemon; the connector and the data model call it from any thread to ask the
// daemon to restart or stop the service.
class ICloudConnectorObserver {
public:
    enum Action : int {
        Restart = 0,
        Stop = 1,
        StopAndWaitForSignal = 2,
    };

    virtual ~ICloudConnectorObserver() = default;
    virtual void triggerAction(int action) = 0;
};

}  // namespace qvn::cloudmanager
