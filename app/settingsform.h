// The settings form: its field set, exchange, initialisation, commands and handlers.
#pragma once

#include "controlsurface.h"
#include "settingsfields.h"

#include <cstdint>
#include <string>

// The integer box's rule: the first 31 characters, blanks and tabs around, an optional sign and
// decimal digits that fit 32 bits; zero only when written starting with the digit 0. false
// when the text is refused ("请键入一个整数。"); value is then unchanged.
bool parseInteger(const std::string& text, int32_t& value);

enum class ExchangeDirection { ToControls, ToFields };

// Events a front end reports; the form routes them by its own table.
enum class FormEvent { SelectionChanged, Clicked };

// What a front end does after routing an event.
enum class FormResult { Stay, Close };

// Platform-neutral settings form. A front end constructs it over its surface once the window
// and its controls exist, calls onInitDialog, then reports events through dispatch and system
// commands through onSysCommand. The form never closes itself except through the cancel
// command (button 2, Escape, the close box), which a front end reports as Clicked on id 2.
class SettingsForm {
  public:
    // Construction: initial field values and programDir (drive and directory of the program
    // file, ending with its separator).
    explicit SettingsForm(ControlSurface& surface);

    // The exchange: makes programDir current, then moves the whole field set in the fixed order.
    // ToFields stops at the first refused control (an integer that is not one, a text GBK cannot
    // hold): a message box explains, the control gets the focus, and the result is false.
    bool exchange(ExchangeDirection direction);

    // Initialisation: first exchange to the controls, selector lists, read-only edits, loading
    // pass. Returns true (focus to the first control in tab order).
    bool onInitDialog();

    // Routes an event of control id. Close only for the cancel command.
    FormResult dispatch(FormEvent event, int id);
    // System command: ids 16 to 31 open the About form (true); false leaves the command to the
    // platform's default handling.
    bool onSysCommand(int id);

    // Confirm command ("设定", Enter): exchange to the fields, saving pass, then "保存设定成功!"
    // or "保存设定失败!". A control refused by the exchange ends the command there: nothing is
    // written and no result is shown. The form stays open.
    void onOK();
    // Loading pass, enabling of 1064 from msgPopUp when rovex.ini was read, exchange to the
    // controls. Returns 0.
    int loadSettings();
    // Saving pass (its MKTDT warning shown as a message box mid-pass), then exchange to the
    // controls. The pass's status: 0 when every file it set out to write was written completely,
    // otherwise the failure bits of settingssave.h.
    int saveSettings();

    // Market selectors: re-read the group's market from rovex.ini (and the driver settings file
    // for Shenzhen Level-2), then show every field. When rovex.ini cannot be read the selector
    // goes back to the remembered market; the open/close selector also says so.
    void onMarketChanged();
    void onL1MarketChanged();
    void onL2MarketChanged();
    void onSendModeChanged();
    void onHkModeChanged();
    void onProtocolChanged();
    void onProxyModeChanged();
    void onMsgPopUpClicked();
    // Pickers: set their edits directly (no exchange) and make programDir current again.
    // The driver path is relative to the program directory (./drv/l2drv.dll, "." for another
    // drive).
    void onBrowseDataPath();
    void onSelectDriver();

    SettingsFields fields;
    std::string programDir;

  private:
    ControlSurface& m_surface;
};
