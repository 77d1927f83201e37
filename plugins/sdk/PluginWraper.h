// The plug-in interface the host drives a node through. The host calls the
// operations by their position in the virtual table: keep the order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "QvaTypes.h"
#include "qvalgo2/QvImageBuffer.h"

// The pure operations must come from the plug-in; the others have a base answer, so an omitted
// override still fills its slot. A new operation placed between existing ones would shift the
// slots of those after it.
class PluginWraper {
public:
    virtual int initialize(CreateInfo* createInfo, QvaNodeInterface nodeInterface) = 0;
    virtual int preProcess(PreProcessInfo info) = 0;
    virtual bool needPreProcess(QvaParams params);
    // The base sets access to QV_BUFFER_ACCESS_DEFAULT and leaves portAccess as it was passed.
    virtual void getBufferAccessTypeByPlugin(const ProcessRequestInfo* request,
                                             std::map<uint32_t, std::vector<QvBufferAccessType>>& portAccess,
                                             QvBufferAccessType& access);
    virtual void getBufferAccessTypeByPluginV2(const ProcessRequestInfoV2* request,
                                               std::map<uint32_t, std::vector<QvBufferAccessType>>& portAccess,
                                               QvBufferAccessType& access);
    virtual int processRequest(ProcessRequestInfo* request) = 0;
    virtual int processRequest(ProcessRequestInfoV2* request) = 0;
    // The base changes nothing, so outFormats stands as the caller filled it.
    virtual void customizeOutBufferFormats(std::map<int, QvaFrameInfo>& outFormats,
                                           const std::map<int, QvaFrameInfo>& inFormats,
                                           const std::map<int, QvaFrameInfo>& otherFormats,
                                           const qvalgo2::customizeOutExtend& extend);
    virtual FrameOrderInfo getCustomFrameOrder(std::shared_ptr<QvMetadata> metadata);
    virtual int postProcess();
    virtual int flushRequest(FlushRequestInfo* info) = 0;
    virtual void destroy() = 0;
    virtual bool isEnabled(QvaParams params) = 0;
    virtual void reset();
    virtual int onPrepareRequest(PrepareRequestInfo* info);
    virtual int onPrepareRequestV2(PrepareRequestInfo* info, std::shared_ptr<QvMetadata> metadata);
    // Under the Itanium C++ ABI a virtual destructor takes two slots, so its place among the
    // operations matters too.
    virtual ~PluginWraper();
    virtual void convertImageParams(const ImageParams& image, qvalgo2::QvImageBuffer& buffer);
    virtual bool isPreProcessed();
    // Has to answer true, and isPreProcessed() false, before the base needPreProcess() consults
    // isEnabled().
    virtual bool supportPreProcess();
};
