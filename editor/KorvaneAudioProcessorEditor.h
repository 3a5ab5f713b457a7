#pragma once

#include "CustomLookAndFeel_EnableBtn.h"
#include "CustomLookAndFeel_NoticationBtn.h"
#include "CustomLookAndFeel_ResetBtn.h"
#include "CustomLookAndFeel_RotarySlider.h"
#include "CustomLookAndFeel_Slider.h"
#include "KorvaneAudioProcessor.h"
#include "UpdateCheck.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

/** The plug-in window, 512 x 640, drawn from the embedded images. Its controls are wired to the parameters by
    hand: listeners write user changes, and a 50 ms timer pulls every parameter back into the controls. */
class KorvaneAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::Slider::Listener,
                                    public juce::Timer,
                                    public juce::Button::Listener
{
public:
    explicit KorvaneAudioProcessorEditor (KorvaneAudioProcessor& processor);
    ~KorvaneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

    void timerCallback() override;

    void buttonClicked (juce::Button* button) override;

    /** The first parameter whose name equals the control's name, if it is of the control's kind. */
    juce::AudioParameterFloat* getParameterForSlider (juce::Slider* slider) const;
    juce::AudioParameterBool* getParameterForButton (juce::Button* button) const;

    /** The typeface that the framework's message boxes need for a display language such as "zh-CN" or
        "ja-JP", or none when the framework's own default serves. */
    static std::optional<juce::String> typefaceForDisplayLanguage (const juce::String& languageCode);

    /** The wanted typeface if it is among the installed ones, else an installed family with the same script
        and Latin letters, else none: a name that is not installed would leave the message boxes with no text
        at all, where the default typeface still shows the Latin parts. */
    static std::optional<juce::String> installedTypefaceFor (const juce::String& wanted,
                                                             const juce::StringArray& installed);

    /** One readout: the value with one decimal in at most five glyphs, right-aligned in the box that starts
        at x. */
    static void drawValueReadout (juce::Graphics& g, int x, double value);

    /** The text of one readout: the value with one rounded decimal after a '.', as the C library's "%.1f"
        writes it under the "C" locale, cut to its first five characters, whatever locale the process is in. */
    static std::string getReadoutText (double value);

private:
    UpdateCheck updateCheck;

public:
    // Set from the update check's thread, read by the timer: the badge shows while it is true. It lives in the
    // state that the check shares with its thread, so that an answer after the window has closed writes nowhere.
    std::atomic<bool>& updateAvailable;

private:
    static constexpr int numKnobs = 5;

    void setUpKnob (std::unique_ptr<juce::Slider>& knob, int knobIndex, const juce::AudioParameterFloat& parameter,
                    float doubleClickValue, int pixelsForFullRange);
    void setUpEnableButton (const juce::AudioParameterBool& parameter);
    void setUpPinSlider (int pinIndex);
    void setUpLogoImages (juce::ImageButton& button);
    void writeFromControl (juce::AudioParameterFloat& parameter, float value);
    void showUpdateAndAboutDialogs();

    static void drawReadoutGlyph (juce::Graphics& g, int x, char character);
    /** Fills text, zeros after the readout's characters; returns how many it holds (at most five). */
    static int makeReadoutText (double value, char (&text)[10]);

    KorvaneAudioProcessor& audioProcessor;

    // Declared before the controls, so that every control is gone before the look-and-feel that draws it.
    std::array<std::unique_ptr<CustomLookAndFeel_RotarySlider>, numKnobs> knobLooks;
    std::unique_ptr<CustomLookAndFeel_EnableBtn> enableLook;
    std::array<std::unique_ptr<CustomLookAndFeel_Slider>, KorvaneAudioProcessor::numPins> pinLooks;
    std::unique_ptr<CustomLookAndFeel_NoticationBtn> notificationLook;
    std::unique_ptr<CustomLookAndFeel_ResetBtn> resetLook;

    std::unique_ptr<juce::Slider> inputKnob, shapeKnob, attackKnob, releaseKnob, outputKnob;
    std::unique_ptr<juce::ToggleButton> enableButton;
    juce::ImageButton logoButton;
    juce::TextButton resetButton;
    // Input, Shape, Attack, Release and Output in display units, as the readouts show them.
    std::array<double, numKnobs> readoutValues {};
    std::array<std::unique_ptr<juce::Slider>, KorvaneAudioProcessor::numPins> pinSliders;
    juce::ImageButton notificationButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneAudioProcessorEditor)
};
