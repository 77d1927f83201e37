// pending: frame information, face information, parameter push, frame
// processing and dumps; these bodies only link until they are built.
#include "SkinBeautifierPreviewPlugin.h"

void SkinBeautifierPreviewPlugin::GetFaceFeatureParams(std::shared_ptr<QvMetadata>) {}  // pending: faces

void SkinBeautifierPreviewPlugin::sortFaceParam(QvFDPreviewBeautyParam&) {}  // pending: face order

int SkinBeautifierPreviewPlugin::processRequest(ProcessRequestInfo*) { return 1; }  // pending: frames

int SkinBeautifierPreviewPlugin::processBuffer(ImageParams*, ImageParams*, std::shared_ptr<QvMetadata>,
                                               ProcessRequestInfo*) {
    return 1;  // pending: frames
}

void SkinBeautifierPreviewPlugin::dumpBuffer(const char*, qvalgo2::QvImageBuffer*) {}  // pending: dumps

void SkinBeautifier::SetFeatureParams(BeautyFeatureParams&, QvFDPreviewBeautyParam&, int) {}  // pending

int SkinBeautifier::SetChangedEffectParamsValue(BeautyFeatureInfo&, bool, int, bool) { return 1; }  // pending

void SkinBeautifier::SetFrameInfo(FrameInfo&) {}  // pending: frame record

void SkinBeautifier::SetImageOrientation(int) {}  // pending: orientation codes

int SkinBeautifier::Process(qvalgo2::QvImageBuffer*, qvalgo2::QvImageBuffer*, AHardwareBuffer*, AHardwareBuffer*,
                            QvFDPreviewBeautyParam&, QvFDJYFaceAlignBeautyParam&, int) {
    return 1;  // pending: engine run
}
