// The app module of an offline node's session.
#pragma once

#include <cstdint>

class QvMetadata;

namespace offcam {

// "velora.app.module" of the session: the registry declares it int32, yet
// senders differ, so it is read by the type the entry really has. 0 when
// absent or for a null container.
int32_t readAppModule(const QvMetadata* meta);

}  // namespace offcam
