#include "gstreamer/rig.h"

#include <gmock/gmock.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <utility>
#include <vector>

#include <unistd.h>

namespace larkmoor::gst::test
{

namespace
{

using testing::HasSubstr;
using testing::Not;

constexpr double kStopBound = 2.0 + 2.0; // and what a busy machine under a sanitizer adds

/// Counts the objects of GStreamer that are made and not gone again.
class ObjectCounter
{
public:
    ObjectCounter() : tracers_(gst_tracing_get_active_tracers())
    {
        g_signal_emit_by_name(tracers_->data, "activity-start-tracking");
    }
    ~ObjectCounter()
    {
        g_signal_emit_by_name(tracers_->data, "activity-stop-tracking");
        g_list_free_full(tracers_, gst_object_unref);
    }
    ObjectCounter(const ObjectCounter&) = delete;
    ObjectCounter& operator=(const ObjectCounter&) = delete;

    std::pair<std::size_t, std::size_t> MadeAndGone() const
    {
        GstStructure* activity = nullptr;
        g_signal_emit_by_name(tracers_->data, "activity-get-checkpoint", &activity);
        const auto count = [activity](const char* list)
        { return std::size_t{gst_value_list_get_size(gst_structure_get_value(activity, list))}; };
        const std::pair counts{count("objects-created-list"), count("objects-removed-list")};
        gst_structure_free(activity);
        return counts;
    }

private:
    GList* const tracers_;
};

class TextFile
{
public:
    explicit TextFile(const std::string& text)
    {
        path_ = (std::filesystem::temp_directory_path() / "larkmoor-gst-file-XXXXXX").string();
        close(mkstemp(path_.data()));
        std::ofstream(path_) << text;
    }
    ~TextFile() { std::filesystem::remove(path_); }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    const char* Path() const { return path_.c_str(); }

private:
    std::string path_;
};

} // namespace

TEST(Element, TellsNoPassword)
{
    Rig rig("larkmoor://root:secret%21@127.0.0.1:1/");
    rig.Set("password", "secret!");
    gchar* location = nullptr;
    g_object_get(rig.Source(), "location", &location, nullptr);
    EXPECT_STREQ(location, "larkmoor://root@127.0.0.1:1/");
    g_free(location);
    char* const graph = gst_debug_bin_to_dot_data(GST_BIN(rig.Pipeline()), GST_DEBUG_GRAPH_SHOW_ALL);
    EXPECT_THAT(graph, HasSubstr("127.0.0.1"));
    EXPECT_THAT(graph, Not(HasSubstr("secret")));
    g_free(graph);
    EXPECT_FALSE(g_object_class_find_property(G_OBJECT_GET_CLASS(rig.Source()), "password")->flags &
                 G_PARAM_READABLE);
}

TEST(Element, RefusesWhatIsWrongWithTheReason)
{
    const TextFile broken("{\"port\": \"eighty\"}");
    const TextFile deaf("{\"address\": \"127.0.0.1\"}");
    struct Row
    {
        const char* name;
        std::function<void(Rig&)> set;
        const char* reason;
    };
    const std::vector<Row> rows = {
        {"nothing set", [](Rig& rig) { rig.Set("location", nullptr); }, "neither location nor device-file"},
        {"another scheme", [](Rig& rig) { rig.Set("location", "http://10.0.0.1/"); }, "larkmoor://"},
        {"a word that is not known", [](Rig& rig) { rig.Set("location", "larkmoor://a/?b=c"); }, "\"b\""},
        {"a port too large", [](Rig& rig) { rig.Set("location", "larkmoor://a/?rtsp-port=70000"); },
         "rtsp-port"},
        {"no such device file", [](Rig& rig) { rig.Set("device-file", "/nowhere"); }, "/nowhere"},
        {"a broken device file", [&](Rig& rig) { rig.Set("device-file", broken.Path()); }, "port"},
        {"sound of a device without",
         [&](Rig& rig) { rig.Set("device-file", deaf.Path()).SetText("audio", "auto"); }, "property 101"},
        {"a channel too many", [&](Rig& rig) { rig.Set("device-file", deaf.Path()).Set("channel", 1u); },
         "channel 1 of a device with 1"},
        {"H.264 over HTTP", [](Rig& rig) { rig.SetText("transport", "http").SetText("codec", "h264"); },
         "Motion JPEG alone"},
        {"no such library", [](Rig& rig) { rig.Set("library", "/nowhere.so"); }, "can't load the driver"},
        {"another library", [](Rig& rig) { rig.Set("library", "libm.so.6"); }, "not a capture driver"},
        {"no such settings file", [](Rig& rig) { rig.Set("settings-file", "/nowhere"); },
         "settings-file /nowhere"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Rig rig("larkmoor://127.0.0.1:1/");
        row.set(rig);
        EXPECT_EQ(rig.Go(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        EXPECT_THAT(rig.Error(), HasSubstr(row.reason));
    }
}

TEST(Element, SaysWithWhichOtherOneItIsInConflict)
{
    struct Row
    {
        const char* first;
        const char* second;
        bool isSameDevice;
        bool isRefused;
    };
    for (const Row& row : {Row{"tcp", "udp", true, true}, Row{"tcp", "udp", false, false},
                           Row{"multicast", "tcp", false, true}, Row{"tcp", "auto", true, false},
                           Row{"tcp", "tcp", true, false}, Row{"multicast", "http", true, false}})
    {
        SCOPED_TRACE(std::string(row.first) + " and " + row.second);
        Rig first("larkmoor://127.0.0.1:1/");
        gst_object_set_name(GST_OBJECT(first.Pipeline()), "first");
        first.SetText("transport", row.first);
        EXPECT_NE(first.Go(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE) << first.Error();
        Rig second(row.isSameDevice ? "larkmoor://127.0.0.1:1/" : "larkmoor://127.0.0.1:2/");
        second.SetText("transport", row.second);
        EXPECT_EQ(second.Go(GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE, row.isRefused);
        EXPECT_EQ(second.Error().find("first") != std::string::npos, row.isRefused) << second.Error();
    }
}

TEST(Element, ChangesStatesInEveryOrderWithoutWaitingForTheCamera)
{
    const SilentPort camera;
    std::mt19937 dice(7);
    constexpr std::array kStates = {GST_STATE_NULL, GST_STATE_READY, GST_STATE_PAUSED, GST_STATE_PLAYING};
    Rig rig(camera.Location());
    for (int i = 0; i < 40; ++i)
    {
        const GstState state = kStates[dice() % kStates.size()];
        GstState now = GST_STATE_NULL;
        gst_element_get_state(rig.Pipeline(), &now, nullptr, 0);
        const double bound = state > now ? 1.0 : kStopBound;
        EXPECT_LT(rig.Seconds(state), bound) << "from " << now << " to " << state;
        EXPECT_EQ(rig.Error(), "");
    }
}

TEST(Element, StopsInTimeWhileTheCameraHangs)
{
    CameraProcess camera({"--source", "canned", "--profile", "audio"});
    Rig rig(camera.Location());
    rig.SetText("transport", "tcp").SetText("audio", "aac");
    rig.Go(GST_STATE_PLAYING);
    ASSERT_TRUE(rig.WaitForFrames("video_0", 5) && rig.WaitForFrames("audio_0", 5)) << rig.Error();
    camera.Halt();
    EXPECT_LT(rig.Seconds(GST_STATE_NULL), kStopBound);
}

TEST(Element, TwoOfThemRecordFromOneDeviceInOneProcess)
{
    const CameraProcess camera({"--source", "canned", "--profile", "server"});
    const TextFile device(
        "{\"address\": \"127.0.0.1\", \"port\": " + std::to_string(camera.HttpPort()) +
        ", \"channels\": 2, \"codec\": \"mjpeg\", \"properties\": {\"6\": \"2\", \"3\": \"" +
        std::to_string(camera.RtspPort()) + "\"}}");
    Rig first("");
    Rig second("");
    first.Set("device-file", device.Path(), "width", 352u, "height", 288u).Go(GST_STATE_PLAYING);
    second.Set("device-file", device.Path(), "width", 352u, "height", 288u, "channel", 1u)
        .Go(GST_STATE_PLAYING);
    EXPECT_TRUE(first.WaitForFrames("video_0", 5)) << first.Error();
    EXPECT_TRUE(second.WaitForFrames("video_1", 5)) << second.Error();
}

TEST(Element, MovesTheHeadAndSwitchesOutputsAndHearsOfInputs)
{
    const CameraProcess camera({"--source", "canned", "--profile", "dome", "--input", "1=high"});
    const TextFile device(
        "{\"address\": \"127.0.0.1\", \"port\": " + std::to_string(camera.HttpPort()) +
        ", \"inputs\": 4, \"outputs\": 1, \"properties\": {\"4\": \"20\", \"5\": \"11111111\", "
        "\"3\": \"" +
        std::to_string(camera.RtspPort()) + "\"}}");
    Rig rig("");
    rig.Set("device-file", device.Path());
    std::promise<void> heard;
    const auto hear = +[](GstElement*, guint number, gboolean isHigh, std::promise<void>* promise)
    {
        if (number == 1 && isHigh)
            promise->set_value();
    };
    g_signal_connect(rig.Source(), "input-changed", G_CALLBACK(hear), &heard);
    gboolean isDone = TRUE;
    g_signal_emit_by_name(rig.Source(), "move", "left", 5u, &isDone);
    EXPECT_FALSE(isDone) << "it is not started";
    rig.Go(GST_STATE_PLAYING);
    EXPECT_EQ(heard.get_future().wait_for(kPatience), std::future_status::ready);
    for (const char* movement : {"left", "zoom-in", "stop"})
    {
        g_signal_emit_by_name(rig.Source(), "move", movement, 5u, &isDone);
        EXPECT_TRUE(isDone) << movement;
    }
    g_signal_emit_by_name(rig.Source(), "move", "sideways", 5u, &isDone);
    EXPECT_FALSE(isDone);
    g_signal_emit_by_name(rig.Source(), "add-preset", "gate", &isDone);
    EXPECT_TRUE(isDone);
    gchar** names = nullptr;
    g_signal_emit_by_name(rig.Source(), "presets", &names);
    EXPECT_TRUE(g_strv_contains(names, "gate"));
    g_strfreev(names);
    g_signal_emit_by_name(rig.Source(), "recall-preset", "gate", 5u, &isDone);
    EXPECT_TRUE(isDone);
    g_signal_emit_by_name(rig.Source(), "delete-preset", "gate", &isDone);
    EXPECT_TRUE(isDone);
    g_signal_emit_by_name(rig.Source(), "set-output", 0u, TRUE, &isDone);
    EXPECT_TRUE(isDone);
    g_signal_emit_by_name(rig.Source(), "set-output", 1u, TRUE, &isDone);
    EXPECT_FALSE(isDone) << "it has one output";
}

TEST(Element, FlushesAndEndsInEachState)
{
    const CameraProcess camera({"--source", "canned"});
    Rig rig(camera.Location());
    const auto send = [&](GstEvent* event) { return gst_element_send_event(rig.Source(), event); };
    EXPECT_FALSE(send(gst_event_new_flush_start()));
    rig.Go(GST_STATE_PAUSED);
    EXPECT_TRUE(send(gst_event_new_flush_start()) && send(gst_event_new_flush_stop(TRUE)));
    rig.Go(GST_STATE_PLAYING);
    ASSERT_TRUE(rig.WaitForFrames("video_0", 5));
    EXPECT_TRUE(send(gst_event_new_flush_start()) && send(gst_event_new_flush_stop(FALSE)));
    const std::size_t before = rig.Of("video_0").frames.size();
    ASSERT_TRUE(rig.WaitForFrames("video_0", before + 5));
    const Arrived first = rig.Of("video_0").frames[before];
    EXPECT_TRUE(first.isDiscontinuous && !first.isDelta);
    EXPECT_TRUE(send(gst_event_new_eos()));
    EXPECT_TRUE(rig.WaitFor([](const auto& received) { return received.at("video_0").hasEnded; }));
    EXPECT_TRUE(send(gst_event_new_flush_start()) && send(gst_event_new_flush_stop(TRUE)));
    const std::size_t ended = rig.Of("video_0").frames.size();
    EXPECT_TRUE(rig.WaitForFrames("video_0", ended + 5)) << "a flush takes the end away";
    EXPECT_EQ(rig.Error(), "");
}

TEST(Element, AnEndBeforeAnythingHasComeIsAnError)
{
    const SilentPort camera;
    Rig rig(camera.Location());
    rig.Go(GST_STATE_PLAYING);
    gst_element_send_event(rig.Source(), gst_event_new_eos());
    EXPECT_TRUE(rig.WaitForError());
    EXPECT_THAT(rig.Error(), HasSubstr("ended before anything had come"));
}

TEST(Element, FailsAfterTheTimeThatItWasGiven)
{
    const SilentPort camera;
    Rig rig(camera.Location());
    rig.Set("fail-after", 1u);
    rig.Go(GST_STATE_PLAYING);
    EXPECT_TRUE(rig.WaitForError());
    EXPECT_THAT(rig.Error(), HasSubstr("no picture has come for 1 s"));
}

// LARKMOOR_GST_ROUNDS=1000 makes the longer run.
TEST(Element, StartsAndStopsWithoutALeak)
{
    const CameraProcess camera({"--source", "canned", "--profile", "audio"});
    const char* const more = std::getenv("LARKMOOR_GST_ROUNDS");
    const int rounds = more == nullptr ? 50 : std::atoi(more);
    const auto round = [&](bool isWatched)
    {
        Rig rig(camera.Location());
        rig.SetText("audio", "g711");
        rig.Go(GST_STATE_PLAYING);
        if (isWatched)
        {
            EXPECT_TRUE(rig.WaitForFrames("video_0", 2)) << rig.Error();
        }
    };
    round(true); // makes what stays: factories, clocks, pools
    const ObjectCounter counter;
    for (int i = 0; i < rounds; ++i)
        round(i % 10 == 0);
    const auto [made, gone] = counter.MadeAndGone();
    EXPECT_GT(made, static_cast<std::size_t>(rounds));
    EXPECT_EQ(made, gone);
}

} // namespace larkmoor::gst::test
