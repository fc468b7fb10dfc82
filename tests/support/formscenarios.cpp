// The scenarios every front end's form runs: steps and expectations, once.
#include "formscenarios.h"

#include "settingsform.h"

#include <gtest/gtest.h>

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

const std::vector<std::string> kNoQuestion;

} // namespace

const std::vector<MarketSwitchCase>& marketSwitchCases() {
    static const std::vector<MarketSwitchCase> cases = {
        {"openClose", ControlId::Market, ControlId::EndTime, ControlId::EnableDay, "150000",
         "150300"},
        {"level1", ControlId::L1Market, ControlId::L1ServerIp, ControlId::L1Enable, "10.15.108.20",
         "10.15.109.20"},
        {"level2", ControlId::L2Market, ControlId::L2ServerIp, ControlId::L2Enable, "10.15.108.30",
         "./drv/l2drv.dll"},
    };
    return cases;
}

void runMarketSwitch(const MarketSwitchCase& c, FormOperator& form) {
    const std::vector<std::string> asked = {kDropMarketEditsQuestion};
    // Typed and unticked outside the group (计算历史波幅 is ticked in the sample).
    form.type(ControlId::ServicePort, "7710");
    form.type(ControlId::ProxyIp, "192.168.1.99");
    form.tick(ControlId::EnableWriteHisWave);
    form.type(c.groupEdit, "101010");

    // No: the selector goes back, the typing stays.
    EXPECT_EQ(form.pick(c.selector, 1, false), asked);
    EXPECT_EQ(form.selection(c.selector), 0);
    EXPECT_EQ(form.text(c.groupEdit), "101010");

    // Yes: the other market's values, everything else as typed.
    EXPECT_EQ(form.pick(c.selector, 1, true), asked);
    EXPECT_EQ(form.selection(c.selector), 1);
    EXPECT_EQ(form.text(c.groupEdit), c.secondValue);
    EXPECT_EQ(form.text(ControlId::ServicePort), "7710");
    EXPECT_EQ(form.text(ControlId::ProxyIp), "192.168.1.99");
    EXPECT_FALSE(form.checked(ControlId::EnableWriteHisWave));

    // A tick in the group is a change too.
    form.tick(c.groupCheck);
    EXPECT_EQ(form.pick(c.selector, 0, true), asked);
    EXPECT_EQ(form.selection(c.selector), 0);
    EXPECT_EQ(form.text(c.groupEdit), c.firstValue);

    // A mode selector keeps the typing too, and the save stores it.
    EXPECT_EQ(form.pick(ControlId::Protocol, 0, true), kNoQuestion);
    EXPECT_EQ(form.text(ControlId::ServicePort), "7710");
    EXPECT_EQ(form.confirm(), std::vector<std::string>{kSavedMessage});
    const std::string saved = form.rovexIni();
    EXPECT_TRUE(contains(saved, "PORT = 7710\r\n"));
    EXPECT_TRUE(contains(saved, "TCPSPX = 0\r\n"));
    EXPECT_TRUE(contains(saved, "IP = 192.168.1.99\r\n"));
    EXPECT_TRUE(contains(saved, "EnableWriteHisWave = 0\r\n"));
    EXPECT_TRUE(contains(saved, std::string(" = ") + c.firstValue + "\r\n"));
    EXPECT_FALSE(contains(saved, "101010"));
}
