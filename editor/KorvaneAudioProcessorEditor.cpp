/*
 * Builds and drives the plug-in window. The constructor makes each knob, pin slider and button,
 * gives each its own look-and-feel object, and ties controls to parameters by giving each control
 * its parameter's name. User edits go from the slider and button listeners into the parameters
 * through setValueNotifyingHost, with slider drags wrapped in change gestures. The 50 ms timer
 * copies each control's parameter back into it without notification, so the two directions never
 * feed each other. The timer also turns the knob values into display units for five numeric
 * readouts, which paint draws glyph by glyph from a digit strip image, and the logo and badge
 * buttons open the update and about dialogs.
 */
#include "KorvaneAudioProcessorEditor.h"

#include "DisplayLanguage.h"
#include "KorvaneImages.h"
#include "UpdateDialogs.h"

#include <algorithm>
#include <charconv>

namespace
{
juce::Image enableImage()
{
    return juce::ImageCache::getFromMemory (KorvaneImages::enableImage, KorvaneImages::enableImageSize);
}

juce::Image logoImage()
{
    return juce::ImageCache::getFromMemory (KorvaneImages::logoImage, KorvaneImages::logoImageSize);
}

juce::Image digitStripImage()
{
    return juce::ImageCache::getFromMemory (KorvaneImages::digitStripImage, KorvaneImages::digitStripImageSize);
}

juce::Image decimalPointImage()
{
    return juce::ImageCache::getFromMemory (KorvaneImages::decimalPointImage, KorvaneImages::decimalPointImageSize);
}

constexpr int readoutTop = 576;
constexpr int readoutPlaces = 5;
} // namespace

// updateAvailable binds to the flag that updateCheck owns, which works only because updateCheck is
// declared, and so constructed, before it.
KorvaneAudioProcessorEditor::KorvaneAudioProcessorEditor (KorvaneAudioProcessor& p)
    : AudioProcessorEditor (p)
    , updateAvailable (updateCheck.getFlag())
    , audioProcessor (p)
    , logoButton (juce::String())
    , notificationButton (juce::String())
{
    // The framework's message boxes draw with the default look-and-feel's typeface; the controls draw no text.
    if (const auto wanted = typefaceForDisplayLanguage (DisplayLanguage::getCode()))
        if (const auto typeface = installedTypefaceFor (*wanted, juce::Font::findAllTypefaceNames()))
            juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (*typeface);

    // Zeros until the first timer tick fills the readouts, so the first paint draws 0.0 in each
    // box.
    readoutValues.fill (0.0);

    // Knobs and the enable button are found by parameter ID here, but later lookups go by name:
    // setUpKnob and setUpEnableButton name each control after its parameter.
    for (auto* parameter : audioProcessor.getParameters())
    {
        if (auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (parameter))
        {
            const auto id = floatParameter->getParameterID();

            if (id == "dbInput")
                setUpKnob (inputKnob, 0, *floatParameter, 0.5f, 500);
            else if (id == "dbShape")
                setUpKnob (shapeKnob, 1, *floatParameter, 0.64f, 500);
            else if (id == "dbAttack")
                setUpKnob (attackKnob, 2, *floatParameter, 0.15f, 500);
            else if (id == "dbRelease")
                setUpKnob (releaseKnob, 3, *floatParameter, 0.2f, 1000);
            else if (id == "dbOutput")
                setUpKnob (outputKnob, 4, *floatParameter, 0.5f, 500);
        }

        // Any bool parameter other than dbEnable only raises a warning box; it gets no control.
        if (auto* boolParameter = dynamic_cast<juce::AudioParameterBool*> (parameter))
        {
            if (boolParameter->getParameterID() == "dbEnable")
                setUpEnableButton (*boolParameter);
            else
                juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, "ParamError",
                                                   "paramID : " + boolParameter->getParameterID(), juce::String(),
                                                   nullptr);
        }
    }

    // Pin sliders are made from the processor's pinParameters array by index, not from the loop
    // above.
    for (int i = 0; i < KorvaneAudioProcessor::numPins; ++i)
        setUpPinSlider (i);

    addAndMakeVisible (logoButton);
    logoButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoButton.setToggleState (true, juce::dontSendNotification);
    logoButton.addListener (this);
    setUpLogoImages (logoButton);

    addAndMakeVisible (notificationButton);
    notificationLook = std::make_unique<CustomLookAndFeel_NoticationBtn>();
    notificationButton.setLookAndFeel (notificationLook.get());
    notificationButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    notificationButton.setToggleState (true, juce::dontSendNotification);
    notificationButton.addListener (this);
    // Hidden until the timer sees the update flag set.
    notificationButton.setVisible (false);
    setUpLogoImages (notificationButton);

    setSize (512, 640);
    // The first tick, 50 ms on, copies the parameters into the knobs, pins and enable button,
    // replacing the defaults the setup gave them.
    startTimer (50);

    // On a thread of its own: the window opens without waiting for the answer.
    updateCheck.start();

    addAndMakeVisible (resetButton);
    resetButton.addListener (this);
    resetButton.setBounds (214, 89, 86, 32);
    resetLook = std::make_unique<CustomLookAndFeel_ResetBtn>();
    resetButton.setLookAndFeel (resetLook.get());
}

KorvaneAudioProcessorEditor::~KorvaneAudioProcessorEditor()
{
    // Stopped first so that no tick reaches controls while they are being destroyed.
    stopTimer();
    // The controls go first, by declaration order; the look-and-feels they point at are released after them.
}

// The knob works in 0 to 1 at steps of 0.001; a double-click returns it to doubleClickValue, and a
// drag of pixelsForFullRange pixels sweeps the whole range (1000 for release, so it turns half as
// fast as the others).
void KorvaneAudioProcessorEditor::setUpKnob (std::unique_ptr<juce::Slider>& knob, int knobIndex,
                                             const juce::AudioParameterFloat& parameter, float doubleClickValue,
                                             int pixelsForFullRange)
{
    auto slider = std::make_unique<juce::Slider>();
    slider->setName (parameter.getName (100));
    addAndMakeVisible (*slider);
    slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider->addListener (this);
    slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider->setRange (0.0, 1.0, 0.001);
    slider->setDoubleClickReturnValue (true, (double) doubleClickValue);
    slider->setSliderSnapsToMousePosition (false);
    slider->setMouseDragSensitivity (pixelsForFullRange);

    // The look-and-feel goes into knobLooks, which is declared before the controls and so outlives
    // the slider.
    auto& look = knobLooks[(size_t) knobIndex];
    look = std::make_unique<CustomLookAndFeel_RotarySlider>();
    slider->setLookAndFeel (look.get());

    // Moved into the member only once set up; until then the member stays null.
    knob = std::move (slider);
}

void KorvaneAudioProcessorEditor::setUpEnableButton (const juce::AudioParameterBool& parameter)
{
    auto button = std::make_unique<juce::ToggleButton>();
    button->setName (parameter.getName (100));
    addAndMakeVisible (*button);
    // Starts on; the timer then shows the parameter's real state.
    button->setToggleState (true, juce::dontSendNotification);
    button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button->addListener (this);
    enableLook = std::make_unique<CustomLookAndFeel_EnableBtn>();
    button->setLookAndFeel (enableLook.get());

    enableButton = std::move (button);
}

void KorvaneAudioProcessorEditor::setUpPinSlider (int pinIndex)
{
    const auto index = (size_t) pinIndex;
    auto slider = std::make_unique<juce::Slider>();
    slider->setName (audioProcessor.pinParameters[index]->getName (100));
    addAndMakeVisible (*slider);
    slider->setSliderStyle (juce::Slider::LinearVertical);
    slider->addListener (this);
    slider->setRange (0.0, 1.0, 0.001);
    // Unlike the knobs, a click on the track jumps the thumb there.
    slider->setSliderSnapsToMousePosition (true);
    // Pins stand 38 pixels apart from x 72: pin 0 at 72, pin 1 at 110, pin 2 at 148.
    slider->setBounds (72 + 38 * pinIndex, 135, 28, 320);
    pinLooks[index] = std::make_unique<CustomLookAndFeel_Slider> (audioProcessor, pinIndex);
    slider->setLookAndFeel (pinLooks[index].get());

    pinSliders[index] = std::move (slider);
}

void KorvaneAudioProcessorEditor::setUpLogoImages (juce::ImageButton& button)
{
    // The image keeps its own size, centred; every point of the button takes clicks.
    const auto logo = logoImage();
    const auto clear = juce::Colours::transparentBlack;
    button.setImages (false, false, false, logo, 1.0f, clear, logo, 1.0f, clear, logo, 1.0f, clear, 0.0f);
}

void KorvaneAudioProcessorEditor::resized()
{
    const auto enable = enableImage();
    // The button is as wide as the enable image and half as tall.
    enableButton->setBounds (13, 11, enable.getWidth(), enable.getHeight() / 2);

    // Five knobs 98 pixels apart from x 23: at 23, 121, 219, 317 and 415, each 74 pixels square.
    int x = 23;
    for (auto* knob : { inputKnob.get(), shapeKnob.get(), attackKnob.get(), releaseKnob.get(), outputKnob.get() })
    {
        knob->setBounds (x, 473, 74, 74);
        x += 98;
    }

    const auto logo = logoImage();
    notificationButton.setBounds (482, 6, 24, 24);
    logoButton.setBounds (212, 11, logo.getWidth(), logo.getHeight());
}

juce::AudioParameterFloat* KorvaneAudioProcessorEditor::getParameterForSlider (juce::Slider* slider) const
{
    // The first name match decides: if that parameter is not a float parameter the result is null,
    // and no later parameter is tried.
    for (auto* parameter : audioProcessor.getParameters())
        if (parameter->getName (100) == slider->getName())
            return dynamic_cast<juce::AudioParameterFloat*> (parameter);

    return nullptr;
}

juce::AudioParameterBool* KorvaneAudioProcessorEditor::getParameterForButton (juce::Button* button) const
{
    for (auto* parameter : audioProcessor.getParameters())
        if (parameter->getName (100) == button->getName())
            return dynamic_cast<juce::AudioParameterBool*> (parameter);

    return nullptr;
}

void KorvaneAudioProcessorEditor::writeFromControl (juce::AudioParameterFloat& parameter, float value)
{
    // Snapped to the parameter's grid; the host hears of it even when the value is unchanged.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

void KorvaneAudioProcessorEditor::sliderValueChanged (juce::Slider* slider)
{
    // Sliders with no parameter of that name are ignored.
    auto* parameter = getParameterForSlider (slider);

    if (parameter == nullptr)
        return;

    // Only the five knobs and the pins write; any other slider with a matching name does nothing.
    const auto isKnob = slider == inputKnob.get() || slider == shapeKnob.get() || slider == attackKnob.get()
                        || slider == releaseKnob.get() || slider == outputKnob.get();
    const auto isPin =
        std::any_of (pinSliders.begin(), pinSliders.end(), [slider] (const auto& pin) { return pin.get() == slider; });

    if (isKnob || isPin)
        writeFromControl (*parameter, (float) slider->getValue());
}

void KorvaneAudioProcessorEditor::sliderDragStarted (juce::Slider* slider)
{
    if (auto* parameter = getParameterForSlider (slider))
        parameter->beginChangeGesture();
}

void KorvaneAudioProcessorEditor::sliderDragEnded (juce::Slider* slider)
{
    if (auto* parameter = getParameterForSlider (slider))
        parameter->endChangeGesture();
}

void KorvaneAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &logoButton || button == &notificationButton)
    {
        showUpdateAndAboutDialogs();
    }
    else if (button == &resetButton)
    {
        // A straight 1:1 curve. No gesture: it is one click, not a drag.
        for (int i = 0; i < KorvaneAudioProcessor::numPins; ++i)
            writeFromControl (*audioProcessor.pinParameters[(size_t) i], (float) ((double) i * 0.111));
    }
    else if (button == enableButton.get())
    {
        // The toggle state has already flipped by the time the click arrives, so it is the new
        // value.
        if (auto* parameter = getParameterForButton (button))
        {
            const auto state = button->getToggleState();
            parameter->beginChangeGesture();
            *parameter = state;
            parameter->endChangeGesture();
        }
    }
}

void KorvaneAudioProcessorEditor::showUpdateAndAboutDialogs()
{
    // Read before the dialogs open, so that they receive the language as a plain value.
    const auto language = DisplayLanguage::getCode();
    // The host may close the window while a dialog is open: the flag is read once, and nothing of the editor
    // is touched after it.
    UpdateDialogs::show (updateAvailable.load(), language);
}

void KorvaneAudioProcessorEditor::timerCallback()
{
    // Follows the parameter even when the host changes it, without sending a click back.
    enableButton->setToggleState (audioProcessor.enableParameter->get(), juce::dontSendNotification);

    // Sets the knob silently and hands back the parameter's value for the readout's conversion.
    const auto follow = [] (juce::Slider& knob, const juce::AudioParameterFloat& parameter)
    {
        const auto value = (double) parameter.get();
        knob.setValue (value, juce::dontSendNotification);
        return value;
    };

    // Each knob's value is scaled into display units: 0.5 on input gives 0.5 * 40 - 20 = 0.0,
    // release 1.0 gives 315.0, attack 0 gives 0.1.
    readoutValues[0] = follow (*inputKnob, *audioProcessor.inputParameter) * 40.0 - 20.0;
    readoutValues[1] = follow (*shapeKnob, *audioProcessor.shapeParameter) * 100.0;
    readoutValues[2] = follow (*attackKnob, *audioProcessor.attackParameter) * 100.0 + 0.1;
    readoutValues[3] = follow (*releaseKnob, *audioProcessor.releaseParameter) * 300.0 + 15.0;
    readoutValues[4] = follow (*outputKnob, *audioProcessor.outputParameter) * 40.0 - 20.0;

    for (size_t i = 0; i < pinSliders.size(); ++i)
        pinSliders[i]->setValue ((double) audioProcessor.pinParameters[i]->get(), juce::dontSendNotification);

    // While the window is hidden, the badge and the repaint wait until it shows again.
    if (isShowing())
    {
        notificationButton.setVisible (updateAvailable.load());
        repaint();
    }
}

void KorvaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The background is drawn scaled to 512 x 640 whatever its pixel size, and the readouts go on
    // top of it at x 20 + 98 k.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    const auto background =
        juce::ImageCache::getFromMemory (KorvaneImages::backgroundImage, KorvaneImages::backgroundImageSize);
    g.drawImage (background, 0, 0, 512, 640, 0, 0, background.getWidth(), background.getHeight());

    for (size_t k = 0; k < readoutValues.size(); ++k)
        drawValueReadout (g, 20 + 98 * (int) k, readoutValues[k]);
}

void KorvaneAudioProcessorEditor::drawValueReadout (juce::Graphics& g, int x, double value)
{
    // The strip is one column of cells, so its width is one digit's width.
    const auto cellWidth = digitStripImage().getWidth();

    char text[10] = {};
    const auto length = makeReadoutText (value, text);

    // Right-aligns by the missing places counted as digit cells: "0.1" has length 3, so the pen
    // starts two cells to the right of x.
    auto pen = x + (readoutPlaces - length) * cellWidth;

    for (int j = 0; j < length; ++j)
    {
        // Each glyph moves the pen by the width of the glyph before it, a narrow step after '.'
        // and a digit cell after any other.
        if (j > 0)
            pen += text[j - 1] == '.' ? decimalPointImage().getWidth() : cellWidth;

        drawReadoutGlyph (g, pen, text[j]);
    }
}

int KorvaneAudioProcessorEditor::makeReadoutText (double value, char (&text)[10])
{
    // The "%.1f" rounding, but always with a '.': the host may have set a locale with a decimal comma.
    // Wide enough for any double, so that a long text is cut, not lost.
    char full[400];
    // Fixed notation with one decimal: -12.34 gives "-12.3" and 315.0 gives "315.0".
    const auto result = std::to_chars (std::begin (full), std::end (full), value, std::chars_format::fixed, 1);
    // Cut to five places, so 1234.5 reads "1234."; if to_chars fails the length is 0 and the
    // readout shows nothing.
    const auto length =
        result.ec == std::errc() ? (int) std::min<std::ptrdiff_t> (result.ptr - full, readoutPlaces) : 0;

    // Cleared first, so every byte after the readout's characters is zero.
    std::fill (std::begin (text), std::end (text), '\0');
    std::copy (full, full + length, text);
    return length;
}

std::string KorvaneAudioProcessorEditor::getReadoutText (double value)
{
    char text[10];
    // makeReadoutText writes all ten bytes, so the array needs no clearing here.
    const auto length = makeReadoutText (value, text);
    return std::string (text, (size_t) length);
}

void KorvaneAudioProcessorEditor::drawReadoutGlyph (juce::Graphics& g, int x, char character)
{
    if (character == '.')
    {
        const auto point = decimalPointImage();
        g.drawImage (point, x, readoutTop, point.getWidth(), point.getHeight(), 0, 0, point.getWidth(),
                     point.getHeight());
        return;
    }

    const auto strip = digitStripImage();
    // Cells 0 to 9 of the strip hold the digits and cell 10 the minus sign; any other character
    // shows cell 0.
    const auto cell = character >= '0' && character <= '9' ? character - '0' : (character == '-' ? 10 : 0);
    const auto cellWidth = strip.getWidth();
    // The strip's height holds exactly 11 cells; a height that is not a multiple of 11 loses its
    // remainder.
    const auto cellHeight = strip.getHeight() / 11;

    g.drawImage (strip, x, readoutTop, cellWidth, cellHeight, 0, cell * cellHeight, cellWidth, cellHeight);
}

std::optional<juce::String> KorvaneAudioProcessorEditor::typefaceForDisplayLanguage (const juce::String& languageCode)
{
    // By prefix only, so every "zh" code gets the same family, whatever its territory.
    if (languageCode.startsWith ("zh"))
        return juce::String ("Microsoft YaHei UI");

    if (languageCode.startsWith ("ja"))
        return juce::String ("Meiryo UI");

    // For other languages the default typeface is left as it is.
    return std::nullopt;
}

std::optional<juce::String> KorvaneAudioProcessorEditor::installedTypefaceFor (const juce::String& wanted,
                                                                               const juce::StringArray& installed)
{
    // The names must match exactly as the installed list spells them.
    if (installed.contains (wanted))
        return wanted;

    // Debian's packages with these scripts in single font files, which the framework's font list includes.
    const auto fallback = wanted == "Microsoft YaHei UI" ? juce::String ("AR PL SungtiL GB")
                          : wanted == "Meiryo UI"        ? juce::String ("IPAGothic")
                                                         : juce::String();

    // Only the two known families have a fallback; any other name not installed gives none.
    if (fallback.isNotEmpty() && installed.contains (fallback))
        return fallback;

    return std::nullopt;
}
