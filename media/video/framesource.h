// Where frames come from: a camera of V4L2 in the program, a source of the
// tests' own where no camera exists. A source delivers frames on a thread
// of its own until it is stopped.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/video/videoframe.h"

struct CCameraInfo {
    std::string path;  // /dev/videoN
    std::string name;  // the driver's card name
};

class IFrameSource {
public:
    virtual ~IFrameSource() = default;
    // Opens the camera for about width x height at fps frames a second;
    // FALSE when it cannot be set up.
    virtual BOOL Open(int width, int height, int fps) = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // Starts delivering frames to the callback (on the source's thread).
    virtual BOOL Start(std::function<void(CVideoFrame&&)> onFrame) = 0;
    // Stops and waits until no callback runs any more.
    virtual void Stop() = 0;
};

// What the video page needs of the cameras.
struct CCameraSystem {
    std::function<std::vector<CCameraInfo>()> enumerate;
    std::function<std::unique_ptr<IFrameSource>(const std::string& path)> open;
    // The system's V4L2 cameras.
    static CCameraSystem V4l2();
};

// Capture devices of V4L2: every /dev/video* whose device capabilities
// include video capture, in the order of their numbers.
std::vector<CCameraInfo> EnumV4l2Cameras();
std::unique_ptr<IFrameSource> OpenV4l2Camera(const std::string& path);
