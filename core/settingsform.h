// The settings form: its field set, exchange, initialisation, commands and handlers.
#pragma once

#include "controlsurface.h"
#include "filestamps.h"
#include "savetexts.h"
#include "settingsfields.h"
#include "settingsload.h"
#include "settingssession.h"

#include <cstdint>
#include <string>
#include <vector>

enum class ExchangeDirection { ToControls, ToFields };

// Events a front end reports; the form routes them by its own table.
enum class FormEvent { SelectionChanged, Clicked };

// What a front end does after routing an event.
enum class FormResult { Stay, Close };

// The market switch's question (GBK); tests name it on every front end, as they name the save's
// texts (savetexts.h).
extern const char* const kDropMarketEditsQuestion; // a market switch that drops the group's edits

// Platform-neutral settings form. A front end constructs it over its surface once the window
// and its controls exist, calls onInitDialog, then reports events through dispatch and system
// commands through onSysCommand. The form never closes itself except through the cancel
// command (button 2, Escape, the close box), which a front end reports as Clicked on Cancel.
class SettingsForm {
  public:
    // Construction: initial field values and programDir (drive and directory of the program
    // file, ending with its separator).
    explicit SettingsForm(ControlSurface& surface);

    // The exchange: makes programDir current, then moves the whole field set in the fixed order.
    // ToFields leaves the field of an edit the operator did not touch as it is (its bytes stay,
    // whatever they are) and stops at the first refused control (an integer that is not one, a
    // text GBK cannot hold, over 255 bytes, with a ";", a line break, TAB or NUL): a message box
    // names the reason, the control gets the focus, and the result is false.
    bool exchange(ExchangeDirection direction);

    // Initialisation: first exchange to the controls, selector lists, read-only edits, loading
    // pass. Returns true (focus to the first control in tab order).
    bool onInitDialog();

    // Routes an event of control id. Close only for the cancel command.
    FormResult dispatch(FormEvent event, ControlId id);
    // System command: ids 16 to 31 open the About form, 48 to 63 the history window (true);
    // false leaves the command to the platform's default handling.
    bool onSysCommand(int id);
    // The modal history window of the program directory (settingsform_history.cpp); after a
    // restore the form shows the restored values, each group keeping the market it showed.
    void onHistory();

    // Confirm command ("设定", Enter): exchange to the fields, the field checks, saving pass, then
    // "保存设定成功!" or "保存设定失败!". A control refused by the exchange ends the command there:
    // nothing is written and no result is shown. Certainly wrong values (checkFields) are listed
    // in one Yes/No question; No puts the focus on the first and writes nothing. A declined
    // overwrite (saveSettings) shows no result either. The form stays open.
    void onOK();
    // Loading pass, enabling of the notice limit's edit from msgPopUp when rovex.ini was read,
    // exchange to the controls. Returns 0.
    int loadSettings();
    // The guarded save of the fields (SettingsSession::save), its MKTDT warning shown as a
    // message box before the first write, then, when the passes ran on the disk, exchange to the
    // controls; its outcome, which onOK words (saveOutcomeText). Before anything is written, a
    // trial run tells which files the save changes. When one of them is no longer the version
    // the form read (another program wrote it since), a Yes/No question names it: No writes
    // nothing (Declined: fields, files and the versions read stay as they were); Yes overwrites.
    // The last trial and the writes run under the directory's save lock (savelock.h), taken
    // after the questions and the MKTDT warning: when another writer of ours keeps it for the
    // whole wait, nothing is written (Busy, naming that writer's process). When no lock can be
    // taken at all (the lock file is a folder, a link, another user's private file), a Yes/No
    // question names it and why: No, the default, writes nothing (Declined); Yes saves without
    // the lock. A file that changes right before it is replaced is not written
    // (ChangedMeanwhile). Afterwards the versions written are the versions read.
    SaveOutcome saveSettings();

    // Market selectors: read the chosen market of the group from rovex.ini (and the driver
    // settings file for Shenzhen Level-2). When the group's controls hold changes since its
    // market was read or saved, a Yes/No question comes first; No puts the selector back and
    // keeps them. Then every control outside the group is taken into the fields, the group
    // shows the new market and the whole form is shown. When rovex.ini cannot be read the
    // selector goes back to the remembered market and nothing else changes; the open/close
    // selector also says so.
    void onMarketChanged();
    void onL1MarketChanged();
    void onL2MarketChanged();
    // Mode selectors and the notice check box take every control into the fields first (a
    // refused one is named and gets its field's value back), then apply their change and show
    // the whole form: nothing typed is lost.
    void onSendModeChanged();
    void onHkModeChanged();
    void onProtocolChanged();
    void onProxyModeChanged();
    void onMsgPopUpClicked();
    // Pickers: set their edits directly (no exchange) and make programDir current again. A path
    // that cannot be stored as it is (GBK cannot hold it, over 255 bytes, a ";", a line break
    // or TAB) is named in a
    // message and not taken. The driver path is relative to the program directory
    // (./drv/l2drv.dll), or absolute when there is no relative path (another drive).
    void onBrowseDataPath();
    void onSelectDriver();

    // The version of each file the form shows values from, as read or last saved: rovex.ini
    // and the gateway file from the loading pass, the driver settings file from the Level-2
    // switch and the driver picker. A market switch keeps rovex.ini's earlier version: the
    // other groups still show it.
    const FileStamps& readVersions() const { return session.readVersions(); }

    // The editing core the form drives; the form adds the exchange with its surface and its
    // questions.
    SettingsSession session;
    SettingsFields& fields = session.fields;
    std::string programDir;
    // How long a save waits for another writer's save lock.
    int32_t& lockWaitMs = session.lockWaitMs;

    struct MarketSelector;

  private:
    bool takeControls(bool stopAtRefusal, const MarketSelector* except);
    bool refuse(ControlId id, const char* message, bool& shown);
    bool controlsChanged(const MarketSelector* selector);
    bool confirmClose();
    void reportStartUp();
    void showLevel2Layout(int market);
    void switchMarket(const MarketSelector& selector);
    void changeMode(ControlId id);
    // row: the setting the path is for, when its own refusals apply (the driver path).
    bool acceptPick(PickResult result, const std::string& path, const SettingRow* row = nullptr);
    void showRestored();

    ControlSurface& m_surface;
    LoadReport m_loaded;
};
