#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <iostream>

namespace
{
// Outside a standalone application the framework leaves X errors to the host, and Xlib's default handler
// ends the process. Like a host, this one reports them and goes on: without a window manager, Xvfb lacks
// an atom that the framework sets on new windows.
int reportXError (Display*, XErrorEvent* event)
{
    static int reported = 0;

    if (reported++ == 0)
        std::cerr << "X error " << (int) event->error_code << " on request " << (int) event->request_code
                  << " (further X errors not shown)\n";

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    XSetErrorHandler (reportXError);
    // The dialogs are real windows: this runs under Xvfb, on the framework's message thread.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
