#pragma once

// Interface of the small plug-in library the loader tests build.
class ITestPlugin {
public:
    virtual ~ITestPlugin() = default;
    virtual int answer() const = 0;
};

// Set by the plug-in's root object when it is destroyed (lives in the test executable).
extern "C" int testPluginRootDestroyed;
