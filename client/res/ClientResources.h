#pragma once
// The client program's resources: dialog templates 102 (main window) and 164 (server
// information), the skin bitmaps by name, bitmaps 153 (check box), 154 and 155 (disconnect and
// connect), 163 (banner), icons 128 and "icon5.ico", and the string table. Every bitmap also
// comes at twice its size, named with "@2X" before the extension ("CAPTION_LEFT@2X.BMP").

#include "platform/framework/winapi/Resources.h"

namespace qvpn {

const ResourceSet& ClientResources();

} // namespace qvpn
