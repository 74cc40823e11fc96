// Frames of a V4L2 camera through libv4l2: YUYV, else motion JPEG as the
// camera gives them, else packed RGB that libv4l2 converts from whatever the
// camera offers; through memory-mapped buffers, read by a thread that polls.
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

#include "media/video/framesource.h"
#include "platform/debugchecks.h"

namespace {

// Repeats the request while a signal interrupts it, so EINTR is never taken for a device failure.
// Other errors return at once with errno intact, which Loop needs to tell EAGAIN from a real
// error.
int Ioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = v4l2_ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

// Used in the order Open, Start, Stop. The capture thread works on m_fd and m_buffers without a
// lock, so neither may change between Start and the join in Stop.
class CV4l2Source : public IFrameSource {
public:
    explicit CV4l2Source(std::string path) : m_path(std::move(path)) {}
    ~CV4l2Source() override {
        // The thread must be joined first: Release unmaps the buffers that Loop may still be
        // copying from.
        Stop();
        Release();
    }

    // The size asked for is only a wish; the driver may adjust it, and GetWidth and GetHeight then
    // tell what was agreed. Once the device is open, each failing step leaves through Fail, so no
    // descriptor or mapping stays behind.
    BOOL Open(int width, int height, int fps) override {
        Release();
        m_fd = v4l2_open(m_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0) return FALSE;
        v4l2_capability cap{};
        if (Ioctl(m_fd, VIDIOC_QUERYCAP, &cap) < 0) return Fail();
        // One camera can have several nodes. The capabilities field covers the whole device, while
        // device_caps, when present, covers just the node that was opened.
        const DWORD caps =
            (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
        if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) return Fail();
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = static_cast<unsigned>(width);
        fmt.fmt.pix.height = static_cast<unsigned>(height);
        fmt.fmt.pix.field = V4L2_FIELD_NONE;
        // The camera's own YUYV or motion JPEG cost no conversion; RGB is
        // made by libv4l2 from any other format.
        const std::pair<unsigned, DWORD> formats[] = {{V4L2_PIX_FMT_YUYV, FOURCC_YUYV},
                                                      {V4L2_PIX_FMT_MJPEG, FOURCC_MJPG},
                                                      {V4L2_PIX_FMT_RGB24, FOURCC_RGB3}};
        m_fourcc = 0;
        // A driver may accept the call yet put in another format, so the format it wrote back is
        // compared too. The same fmt goes into the next try, with whatever size the driver wrote
        // into it.
        for (const auto& [format, fourcc] : formats) {
            fmt.fmt.pix.pixelformat = format;
            if (Ioctl(m_fd, VIDIOC_S_FMT, &fmt) == 0 && fmt.fmt.pix.pixelformat == format) {
                m_fourcc = fourcc;
                break;
            }
        }
        if (!m_fourcc) return Fail();
        m_width = static_cast<int>(fmt.fmt.pix.width);
        m_height = static_cast<int>(fmt.fmt.pix.height);
        v4l2_streamparm parm{};
        parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        parm.parm.capture.timeperframe.numerator = 1;
        // The rate is given as time per frame: 15 fps becomes 1/15 of a second.
        parm.parm.capture.timeperframe.denominator = static_cast<unsigned>(fps);
        Ioctl(m_fd, VIDIOC_S_PARM, &parm);  // cameras without rate control keep theirs
        v4l2_requestbuffers req{};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // The driver writes back how many buffers it granted. With fewer than two, none could fill
        // while another is being copied.
        if (Ioctl(m_fd, VIDIOC_REQBUFS, &req) < 0 || req.count < 2) return Fail();
        for (unsigned i = 0; i < req.count; ++i) {
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = i;
            if (Ioctl(m_fd, VIDIOC_QUERYBUF, &buf) < 0) return Fail();
            void* p = v4l2_mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd,
                                buf.m.offset);
            if (p == MAP_FAILED) return Fail();
            m_buffers.push_back({p, buf.length});
        }
        return TRUE;
    }

    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }

    BOOL Start(std::function<void(CVideoFrame&&)> onFrame) override {
        // A thread that ended by itself after a device error is still joinable, so Stop is needed
        // before a new Start in that case as well.
        if (m_fd < 0 || m_thread.joinable()) return FALSE;
        // The driver can fill only queued buffers, and STREAMOFF empties the queue, so each start
        // queues them all again.
        for (unsigned i = 0; i < m_buffers.size(); ++i) {
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = i;
            if (Ioctl(m_fd, VIDIOC_QBUF, &buf) < 0) return FALSE;
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(m_fd, VIDIOC_STREAMON, &type) < 0) return FALSE;
        // Must come before the thread is made: an earlier Stop left the flag true, and Loop would
        // return at once.
        m_stop = false;
        try {
            m_thread = std::thread([this, cb = std::move(onFrame)] { Loop(cb); });
        } catch (...) {
            ReportDroppedException("the start of the video capture");
            // The stream is already on when the thread cannot be made, so it is switched off
            // again.
            Ioctl(m_fd, VIDIOC_STREAMOFF, &type);
            return FALSE;
        }
        return TRUE;
    }

    // Waits for the current poll, at most about 100 ms, and for a callback in progress. Don't call
    // it from the callback, nor while holding a lock the callback takes: the join would never
    // finish. Without a running thread it does no harm.
    void Stop() override {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) {
            v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            Ioctl(m_fd, VIDIOC_STREAMOFF, &type);
        }
    }

private:
    struct Mapped {
        void* start;
        size_t length;
    };

    // Runs until m_stop is set or the device reports an error other than EINTR or EAGAIN.
    void Loop(const std::function<void(CVideoFrame&&)>& onFrame) {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            // The timeout bounds how long a Stop goes unnoticed when the camera delivers nothing.
            const int r = poll(&p, 1, 100);
            if (r < 0 && errno != EINTR) break;
            if (r <= 0) continue;
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            if (Ioctl(m_fd, VIDIOC_DQBUF, &buf) < 0) {
                // The descriptor is non-blocking, so this only means that no frame was ready after
                // all.
                if (errno == EAGAIN) continue;
                break;
            }
            if (buf.index < m_buffers.size()) {
                CVideoFrame f;
                f.fourcc = m_fourcc;
                f.width = m_width;
                f.height = m_height;
                const BYTE* data = static_cast<const BYTE*>(m_buffers[buf.index].start);
                // The bytes are copied because the buffer returns to the driver below. The length
                // is held to the mapping, whatever bytesused says.
                f.data.assign(data,
                              data + std::min<size_t>(buf.bytesused, m_buffers[buf.index].length));
                f.timestampUs =
                    static_cast<int64_t>(buf.timestamp.tv_sec) * 1000000 + buf.timestamp.tv_usec;
                onFrame(std::move(f));
            }
            // Without this the driver would run out of buffers after as many frames as were
            // granted.
            Ioctl(m_fd, VIDIOC_QBUF, &buf);
        }
    }

    BOOL Fail() {
        Release();
        return FALSE;
    }

    // Can be called repeatedly: the list is emptied and m_fd set to -1, so nothing is unmapped or
    // closed twice.
    void Release() {
        for (const Mapped& m : m_buffers) v4l2_munmap(m.start, m.length);
        m_buffers.clear();
        if (m_fd >= 0) v4l2_close(m_fd);
        m_fd = -1;
    }

    std::string m_path;
    int m_fd = -1;
    DWORD m_fourcc = 0;
    int m_width = 0, m_height = 0;
    std::vector<Mapped> m_buffers;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace

std::vector<CCameraInfo> EnumV4l2Cameras() {
    std::vector<std::pair<int, CCameraInfo>> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string name = entry.path().filename().string();
        // Takes "video0" and "video12", but not a bare "video" or a name with anything but digits
        // after it.
        if (name.rfind("video", 0) != 0 || name.size() == 5 ||
            !std::all_of(name.begin() + 5, name.end(), ::isdigit))
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability cap{};
        if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0) {
            const DWORD caps =
                (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
            if (caps & V4L2_CAP_VIDEO_CAPTURE)
                found.push_back({std::stoi(name.substr(5)),
                                 {entry.path().string(), reinterpret_cast<const char*>(cap.card)}});
        }
        ::close(fd);
    }
    // Sorted by number, since as text video10 would come before video2.
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CCameraInfo> out;
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

std::unique_ptr<IFrameSource> OpenV4l2Camera(const std::string& path) {
    return std::make_unique<CV4l2Source>(path);
}

CCameraSystem CCameraSystem::V4l2() {
    return {EnumV4l2Cameras, OpenV4l2Camera};
}
