// The built VST 2.4 module loaded, used and unloaded with dlopen and dlclose, as a host that removes the
// plug-in does: dlclose must unmap it, also while an editor's update request hangs. Needs an X display.

#include "LoopbackHttpServer.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pluginterfaces/fst/aeffectx.h>

// After the others: Xlib's macros (None, Bool) would clash with their names.
#include <X11/Xlib.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace
{
using Clock = std::chrono::steady_clock;

std::string modulePath()
{
    char resolved[PATH_MAX];
    return realpath (KORVANE_VST2_PATH, resolved) != nullptr ? resolved : KORVANE_VST2_PATH;
}

size_t threadCount()
{
    const std::filesystem::directory_iterator tasks ("/proc/self/task");
    return (size_t) std::distance (begin (tasks), end (tasks));
}

bool isMapped (const std::string& path)
{
    std::ifstream maps ("/proc/self/maps");

    for (std::string line; std::getline (maps, line);)
        if (line.find (path) != std::string::npos)
            return true;

    return false;
}

VstIntPtr hostCallback (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

/** One instance of the module; with a window, it opens and closes the editor in it first. Returns how long
    closing the editor took, in seconds. */
double useOneInstance (void* module, Window parent)
{
    double closing = 0;
    using Entry = AEffect* (*) (audioMasterCallback);
    auto entry = reinterpret_cast<Entry> (dlsym (module, "VSTPluginMain"));
    EXPECT_NE (nullptr, entry);
    auto* effect = entry != nullptr ? entry (&hostCallback) : nullptr;
    EXPECT_NE (nullptr, effect);

    if (effect == nullptr)
        return 0;

    effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);

    if (parent != 0)
    {
        EXPECT_EQ (1, effect->dispatcher (effect, effEditOpen, 0, 0, reinterpret_cast<void*> (parent), 0.0f));

        for (int i = 0; i < 10; ++i)
        {
            effect->dispatcher (effect, effEditIdle, 0, 0, nullptr, 0.0f);
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        const auto start = Clock::now();
        effect->dispatcher (effect, effEditClose, 0, 0, nullptr, 0.0f);
        closing = std::chrono::duration<double> (Clock::now() - start).count();
    }

    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
    return closing;
}

// Xlib's default handler ends the process on any error; hosts install their own, as this one does. The
// framework asks for a property that Xvfb without a window manager lacks, which a host shrugs off too.
int reportXError (Display*, XErrorEvent* event)
{
    std::cerr << "X error " << (int) event->error_code << " on request " << (int) event->request_code << "\n";
    return 0;
}

class ModuleUnload : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The plug-in uses X from its own message thread while the host uses it from its own.
        XInitThreads();
        XSetErrorHandler (reportXError);
    }

    void SetUp() override
    {
        // The editor's request to the release build's host goes to a loopback proxy that refuses it, so
        // that no test asks a name server; the hanging-request test names a proxy of its own.
        setenv ("https_proxy", ("http://127.0.0.1:" + std::to_string (LoopbackHttpServer::findRefusingPort())).c_str(),
                1);
        unsetenv ("no_proxy");
        unsetenv ("NO_PROXY");

        display = XOpenDisplay (nullptr);
        ASSERT_NE (nullptr, display) << "needs an X display (CTest runs it on a virtual one)";
        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 512, 640, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);
    }

    void TearDown() override
    {
        if (display != nullptr)
        {
            XDestroyWindow (display, parent);
            XCloseDisplay (display);
        }
    }

    Display* display = nullptr;
    Window parent = 0;
};

void loadUseAndUnload (Window parent)
{
    const auto path = modulePath();
    auto* module = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (nullptr, module) << dlerror();
    ASSERT_TRUE (isMapped (path));

    useOneInstance (module, parent);

    EXPECT_EQ (0, dlclose (module));
    EXPECT_FALSE (isMapped (path));
}

TEST_F (ModuleUnload, DlcloseUnmapsTheModule)
{
    loadUseAndUnload (0);
}

TEST_F (ModuleUnload, DlcloseUnmapsTheModuleAfterItsEditorWasOpen)
{
    loadUseAndUnload (parent);
}

TEST_F (ModuleUnload, UnloadWhileTheUpdateRequestHangsWaitsForItsTimeOut)
{
    // libcurl takes the proxy from the environment: this one accepts the tunnel request and never answers,
    // so the release build's request to its own host hangs on loopback.
    LoopbackHttpServer proxy ([] (const std::string&, int) { return LoopbackHttpServer::Reply::heldAnswer (200); });
    setenv ("https_proxy", proxy.getBaseAddress().c_str(), 1);

    const auto path = modulePath();
    auto* module = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (nullptr, module) << dlerror();

    const auto closing = useOneInstance (module, parent);
    ASSERT_TRUE (proxy.waitForRequests (1, std::chrono::seconds (2))) << "the editor asked nothing";
    // The window closed while its request hung: closing did not wait for it.
    EXPECT_LT (closing, 0.5);
    RecordProperty ("editor_close_ms", std::to_string ((int) (closing * 1000.0)));
    const auto request = proxy.getRequests().front();
    EXPECT_EQ ("CONNECT " KORVANE_UPDATE_HOST_WITH_PORT " HTTP/1.1", request.substr (0, request.find ("\r\n")));

    const auto start = Clock::now();
    EXPECT_EQ (0, dlclose (module));
    const auto seconds = std::chrono::duration<double> (Clock::now() - start).count();

    EXPECT_FALSE (isMapped (path));
    EXPECT_LT (seconds, 4.5) << "dlclose waits at most for the request's time-out";
    RecordProperty ("dlclose_ms", std::to_string ((int) (seconds * 1000.0)));

    // Past the time-out, nothing of the unloaded module may run.
    std::this_thread::sleep_for (std::chrono::seconds (4));
    proxy.release();
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
}
TEST_F (ModuleUnload, UnloadWhileTheNameLookupHangsWaitsOnlyForTheTimeOut)
{
    // The preloaded resolver (HangingResolver.cpp) holds every lookup of the update host for 8 s; without a
    // proxy, libcurl looks the host up itself.
    const auto* begun = static_cast<std::atomic<int>*> (dlsym (RTLD_DEFAULT, "korvaneHangingLookupsBegun"));
    const auto* ended = static_cast<std::atomic<int>*> (dlsym (RTLD_DEFAULT, "korvaneHangingLookupsEnded"));
    ASSERT_TRUE (begun != nullptr && ended != nullptr) << "needs the hanging resolver preloaded (see CMakeLists.txt)";
    unsetenv ("https_proxy");
    const auto threadsBefore = threadCount();

    const auto path = modulePath();
    auto* module = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (nullptr, module) << dlerror();
    const auto opened = Clock::now();
    useOneInstance (module, parent);

    for (int i = 0; i < 200 && begun->load() == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    ASSERT_EQ (1, begun->load()) << "the editor looked nothing up";

    const auto start = Clock::now();
    EXPECT_EQ (0, dlclose (module));
    const auto unloading = std::chrono::duration<double> (Clock::now() - start).count();
    const auto sinceOpened = std::chrono::duration<double> (Clock::now() - opened).count();

    EXPECT_FALSE (isMapped (path));
    EXPECT_EQ (0, ended->load()) << "the lookup ended before the unload did: the test proves nothing";
    // The request gives up 3 s after it started, and the unload waits for no more than that.
    EXPECT_LT (sinceOpened, 4.5);
    RecordProperty ("dlclose_ms", std::to_string ((int) (unloading * 1000.0)));
    RecordProperty ("opened_to_unloaded_ms", std::to_string ((int) (sinceOpened * 1000.0)));
    // libcurl's lookup thread is still running in libcurl, which stays loaded.
    EXPECT_TRUE (isMapped ("libcurl"));

    // The lookup ends after the module is gone; its thread then ends in libcurl's code without a crash.
    for (int i = 0; i < 1000 && ended->load() == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    EXPECT_EQ (1, ended->load());

    for (int i = 0; i < 100 && threadCount() > threadsBefore; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    EXPECT_EQ (threadsBefore, threadCount()) << "a thread of the plug-in or of libcurl is left";
}
} // namespace
