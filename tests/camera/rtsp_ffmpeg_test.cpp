#include "camera/simulated_camera.h"

#include "support/table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace larkmoor::camera
{
namespace
{

/// What a command prints, standard error included, and its exit status behind that.
std::string OutputOf(const std::string& command)
{
    std::FILE* const pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return "not started";
    std::string output;
    char some[512];
    while (std::fgets(some, sizeof some, pipe) != nullptr)
        output += some;
    return output + "exit " + std::to_string(pclose(pipe));
}

/// A player that this project did not write takes the streams without a word.
TEST(CameraWithFfmpeg, PlaysEveryTransportAndShape)
{
    for (const auto& [name, transport, parameters, oddShape, auth] :
         korvane::test::Table<const char*, const char*, std::vector<std::string>, bool, AuthScheme>{
             {"udp", "udp", {}, false, AuthScheme::None},
             {"tcp with digest", "tcp", {}, false, AuthScheme::Digest},
             {"udp, slices, high profile, aggregates and SEI",
              "udp",
              {"videoin_c0_s0_h264_slices=4", "videoin_c0_s0_h264_profile=2",
               "videoin_c0_s0_h264_scalinglists=1"},
              true,
              AuthScheme::Basic},
             {"tcp, interlaced, constant bit rate",
              "tcp",
              {"videoin_c0_s0_h264_interlaced=1", "videoin_c0_s0_h264_profile=1",
               "videoin_c0_s0_h264_ratecontrolmode=cbr"},
              false,
              AuthScheme::None},
             {"MPEG-4", "udp", {"videoin_c0_s0_codectype=mpeg4"}, false, AuthScheme::None},
             {"Motion JPEG", "udp", {"videoin_c0_s0_codectype=mjpeg"}, false, AuthScheme::None},
             {"Motion JPEG 4:2:2, restart markers and tables",
              "tcp",
              {"videoin_c0_s0_codectype=mjpeg", "videoin_c0_s0_mjpeg_sampling=422",
               "videoin_c0_s0_mjpeg_restart=5", "videoin_c0_s0_mjpeg_tables=1"},
              false,
              AuthScheme::None},
         })
    {
        SCOPED_TRACE(name);
        CameraOptions options;
        options.parameters = parameters;
        options.parameters.insert(options.parameters.end(),
                                  {"videoin_c0_s0_resolution=320x240", "videoin_c0_s0_h264_maxframe=30"});
        options.rtsp.aggregate = options.rtsp.infoUnits = options.rtsp.delimiters = oddShape;
        options.auth = auth;
        options.password = "secret";
        SimulatedCamera camera(options);
        std::string error;
        ASSERT_TRUE(camera.Start(error)) << error;
        const std::string url =
            "rtsp://root:secret@127.0.0.1:" + std::to_string(camera.RtspPort()) + "/live.sdp";
        EXPECT_EQ(OutputOf("ffmpeg -nostdin -v error -xerror -rtsp_transport " + std::string(transport) +
                           " -i " + url + " -frames:v 30 -f null -"),
                  "exit 0");
    }
}

} // namespace
} // namespace larkmoor::camera
