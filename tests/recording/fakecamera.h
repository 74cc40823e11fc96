// A camera for the tests: YUYV frames of a moving bar at 15 a second, time
// stamped like a camera's, behind the same interface as a V4L2 device.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "media/video/framesource.h"

namespace qvtest {

// Packed YUYV of a grey field with a white bar at column bar.
inline std::vector<BYTE> BarFrame(int width, int height, int bar) {
    std::vector<BYTE> f(static_cast<size_t>(width) * height * 2);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            BYTE* p = f.data() + (static_cast<size_t>(y) * width + x) * 2;
            p[0] = (x >= bar && x < bar + 16) ? 235 : 81;
            p[1] = 128;  // U of even, V of odd pixels: no colour
        }
    return f;
}

class CFakeCamera : public IFrameSource {
public:
    ~CFakeCamera() override { Stop(); }
    BOOL Open(int width, int height, int fps) override {
        m_width = width;
        m_height = height;
        m_fps = fps;
        return TRUE;
    }
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    BOOL Start(std::function<void(CVideoFrame&&)> onFrame) override {
        m_stop = false;
        m_thread = std::thread([this, cb = std::move(onFrame)] {
            int n = 0;
            auto next = std::chrono::steady_clock::now();
            while (!m_stop) {
                CVideoFrame f;
                f.fourcc = FOURCC_YUYV;
                f.width = m_width;
                f.height = m_height;
                f.data = BarFrame(m_width, m_height, (n * 8) % (m_width - 16));
                f.timestampUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
                cb(std::move(f));
                ++n;
                next += std::chrono::microseconds(1000000 / m_fps);
                std::this_thread::sleep_until(next);
            }
        });
        return TRUE;
    }
    void Stop() override {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

private:
    int m_width = 0, m_height = 0, m_fps = 15;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

inline CCameraSystem FakeCameras(int count) {
    return {[count] {
                std::vector<CCameraInfo> v;
                for (int i = 0; i < count; ++i)
                    v.push_back(
                        {"/dev/video" + std::to_string(i), "测试摄像头 " + std::to_string(i + 1)});
                return v;
            },
            [](const std::string&) -> std::unique_ptr<IFrameSource> {
                return std::make_unique<CFakeCamera>();
            }};
}

}  // namespace qvtest
