// The settings form's history window and the form after a restore.
#include "settingsform.h"

#include "configfiles.h"
#include "historybrowser.h"
#include "settingsbatch.h"

void SettingsForm::onHistory() {
    // The history folder and the files it restores lie in the program directory.
    m_surface.setCurrentDirectory(programDir);
    HistoryBrowser browser(
        session, [this] { showRestored(); }, [this] { return controlsChanged(nullptr); });
    m_surface.showHistory(browser);
    m_surface.setCurrentDirectory(programDir);
}

void SettingsForm::showRestored() {
    // The files hold the restored versions: loaded anew from the form's initial values, as at a
    // start (a file the restore removed gives what a missing file gives), each group showing the
    // market it showed before.
    int shown[kBatchGroupCount];
    for (int g = 0; g < kBatchGroupCount; ++g)
        shown[g] = shownMarket(kBatchGroups[g], fields);
    m_surface.setCurrentDirectory(programDir);
    fields = SettingsFields();
    const LoadReport report = session.load();
    for (int g = 0; g < kBatchGroupCount; ++g) {
        if (shown[g] > 0)
            session.switchMarket(kBatchGroups[g], shown[g]);
    }
    if (report.rovexOpened)
        m_surface.setEnabled(ControlId::MsgLimit, fields.msgPopUp != 0);
    showLevel2Layout(shownMarket(MarketGroup::Level2, fields));
    exchange(ExchangeDirection::ToControls);
}
