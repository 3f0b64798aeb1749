#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace larkmoor::gst
{

/// What a URI says of a device: "larkmoor://user:password@host:port/path?rtsp-port=8554&channel=1".
struct Location
{
    std::string host;
    std::uint16_t port = 80; ///< HTTP
    std::string user;
    std::string password;
    std::string path; ///< of the stream on the device, such as "live2.sdp"; empty: the usual ones
    std::optional<std::uint16_t> rtspPort;
    std::optional<std::uint32_t> channel;
};

/// Throws `Problem` (SETTINGS), whose text does not repeat the URI, for that may hold a password.
Location ReadLocation(const std::string& uri);

/// The URI without its password, as it may be shown.
std::string WithoutPassword(const std::string& uri);

} // namespace larkmoor::gst
