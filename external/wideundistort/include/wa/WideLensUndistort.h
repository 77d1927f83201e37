// Wide-angle lens undistortion library (stand-in build).
//
// An engine corrects one YUV 4:2:0 semi-planar image into another. The input
// image shows the crop rectangle of the sensor's active array given by
// setCropRect; the engine removes a radial distortion centred on the array.
#pragma once

#include <cstdint>

namespace wa {

struct WSize {
    int32_t width;
    int32_t height;
};

// Edges: right = left + width, bottom = top + height.
struct WRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

enum RunMode : int32_t {
    WA_RUN_MODE_PREVIEW = 0,
};

enum ImageType : int32_t {
    WA_IMAGE_NV12 = 5,
    WA_IMAGE_NV21 = 6,
};

enum DataType : int32_t {
    WA_DATA_U8 = 0,
};

enum Rotation : int32_t {
    WA_ROTATION_0 = 0,
};

// Result codes.
constexpr int WA_OK = 0;
constexpr int WA_ERR_BAD_IMAGE = -1;   // null plane, unknown type, visible area outside the buffer
constexpr int WA_ERR_BAD_CROP = -2;    // empty rectangle, or not inside the array
constexpr int WA_ERR_NO_CROP = -3;     // run before any setCropRect

// An image over the caller's memory. w and h are the buffer's row pitch in
// bytes and its rows per plane; setImageWH gives the visible area. The image
// keeps the descriptor array and the module text by pointer: both must stay
// valid while the image is used by a run.
class Image {
public:
    Image(int w, int h, void* p0, void* p1, void* p2, ImageType type, DataType dataType,
          Rotation rotation);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    void setImageWH(int width, int height);
    void setIonFd(const int* fds, int count);
    // Tuning module the image was taken with, e.g. "camera_params_uw".
    void setExifModuleInfo(char* module);

    int bufferWidth() const { return mW; }
    int bufferHeight() const { return mH; }
    int width() const { return mImageW; }
    int height() const { return mImageH; }
    void* plane(int i) const { return (i >= 0 && i < 3) ? mPlane[i] : nullptr; }
    ImageType type() const { return mType; }
    DataType dataType() const { return mDataType; }
    Rotation rotation() const { return mRotation; }
    const int* ionFds() const { return mFds; }
    int ionFdCount() const { return mFdCount; }
    const char* exifModuleInfo() const { return mModule; }

private:
    int mW = 0;
    int mH = 0;
    void* mPlane[3] = {};
    ImageType mType = WA_IMAGE_NV12;
    DataType mDataType = WA_DATA_U8;
    Rotation mRotation = WA_ROTATION_0;
    int mImageW = 0;
    int mImageH = 0;
    const int* mFds = nullptr;
    int mFdCount = 0;
    const char* mModule = nullptr;
};

class WideLensUndistort {
public:
    WideLensUndistort();
    ~WideLensUndistort();
    WideLensUndistort(const WideLensUndistort&) = delete;
    WideLensUndistort& operator=(const WideLensUndistort&) = delete;

    int setMode(RunMode mode);
    // Valid for the engine's life.
    const char* getVersion() const;
    int setCropRect(const WSize& activeArray, const WRect& crop);
    // Writes the corrected input into the output's visible area.
    int run(Image& input, Image& output);

private:
    struct State;
    State* mState = nullptr;
};

}  // namespace wa
