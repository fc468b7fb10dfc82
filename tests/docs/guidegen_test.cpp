// guidegen's tables: written from the form's tables, each row keeping its description, and the
// guide's faults named.
#include "guidetables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every group's markers with nothing between them, but for one group's body.
std::string guideWith(const std::string& group, const std::string& body) {
    const char* const groups[] = {u8"窗口顶部", u8"开收盘设定", u8"数据设定",
                                  u8"L1流配置", u8"数据流代理", u8"L2数据源",
                                  u8"服务设定", u8"网络配置",   u8"公告信息配置"};
    std::string guide = "# guide\n";
    for (const char* name : groups) {
        guide += std::string("<!-- BEGIN SETTINGS ") + name + " -->\n";
        if (group == name)
            guide += body;
        guide += "<!-- END SETTINGS -->\n";
    }
    return guide;
}

std::string tableOf(const std::string& guide, const std::string& group) {
    const std::string begin = "<!-- BEGIN SETTINGS " + group + " -->\n";
    const std::size_t at = guide.find(begin) + begin.size();
    return guide.substr(at, guide.find("<!-- END SETTINGS -->", at) - at);
}

bool hasProblem(const std::vector<std::string>& problems, const std::string& text) {
    for (const std::string& problem : problems) {
        if (problem.find(text) != std::string::npos)
            return true;
    }
    return false;
}

TEST(GuideGen, RowsAreWrittenFromTheTablesAndKeepTheirDescriptions) {
    // A stale row (wrong key, wrong name) keeps its description; a row of a label the group no
    // longer has goes.
    const std::string body = u8"| 网络号 | 网关的网络号。 | `l2.ini` | 文字 | `wrong` |\n"
                             u8"| 旧标签 | 已删除。 | | | |\n";
    std::vector<std::string> problems;
    const std::string table =
        tableOf(writeGuideTables(guideWith(u8"网络配置", body), problems), u8"网络配置");
    const std::string expected =
        u8"| 标签 | 作用 | 保存位置 | 取值 | rovexctl 名称 |\n"
        u8"| ---------- | ------------------------------ | ------------------------- | "
        u8"--------------- | -------------------- |\n"
        u8"| 网络号 | 网关的网络号。 | `..\\syscfg\\cfg\\l2.ini`，节 `[Gateway]`，键 "
        u8"`NetworkNumber` | "
        u8"文字 | `network.networkNumber` |\n"
        u8"| 节点地址 | - | `..\\syscfg\\cfg\\l2.ini`，节 `[Gateway]`，键 `NodeAddress` | 文字 | "
        u8"`network.nodeAddress` |\n"
        u8"| 端口号 | - | `..\\syscfg\\cfg\\l2.ini`，节 `[Gateway]`，键 `Socket` | 文字 | "
        u8"`network.socket` |\n";
    EXPECT_EQ(table, expected);
    EXPECT_TRUE(hasProblem(problems, u8"no description for 节点地址"));
    EXPECT_FALSE(hasProblem(problems, u8"no description for 网络号"));
}

TEST(GuideGen, EachMarketLayoutAndEveryMarketsSectionIsNamed) {
    std::vector<std::string> problems;
    const std::string guide = writeGuideTables(guideWith("", ""), problems);
    struct Case {
        const char* group;
        const char* row;
    };
    const Case cases[] = {
        {u8"开收盘设定",
         u8"| 开盘时间 | - | `rovex.ini`，节 `[MARKET0]`（上交所）、`[MARKET1]`（深交所）、"
         u8"`[MARKET2]`（联交所），键 `STARTTIME` | 3 到 6 位数字 | "
         u8"`openClose.{sh,sz,hk}.startTime` |\n"},
        {u8"L2数据源",
         u8"| 驱动路径（深交所） | - | `rovex.ini`，节 `[SZL2]`（深交所），键 `Dll` | 文字 | "
         u8"`level2.sz.driver` |\n"},
        {u8"L2数据源",
         u8"| 密码（深交所） | - | 驱动设置文件，节 `[Communication]`，键 `LoginPWD_0` | "
         u8"文字，显示为 * | `level2.sz.password` |\n"},
        {u8"数据流代理", u8"| 代理模式 | - | `rovex.ini`，节 `[Proxy]`，键 `Enable` | "
                         u8"不用代理 = 0、普通代理 = 1、USB代理 = 3 | `proxy.mode` |\n"},
        {u8"窗口顶部", u8"| 市场数量 | - | 不保存 | 固定为 3 | — |\n"},
        {u8"公告信息配置", u8"| 超限文件个数 | - | `rovex.ini`，节 `[SETTING]`，键 `MsgLimit` | "
                           u8"整数；文件中没有此键时为 1500 | `notice.msgLimit` |\n"},
    };
    for (const Case& c : cases)
        EXPECT_NE(tableOf(guide, c.group).find(c.row), std::string::npos) << c.row;
}

TEST(GuideGen, AGuideWithoutAGroupsTableOrWithAStrangeOneIsNamed) {
    struct Case {
        std::string guide;
        const char* problem;
    };
    const std::string full = guideWith("", "");
    std::string missing = full;
    const std::string service = u8"<!-- BEGIN SETTINGS 服务设定 -->\n<!-- END SETTINGS -->\n";
    missing.erase(missing.find(service), service.size());
    const Case cases[] = {
        {missing, u8"no settings table of 服务设定"},
        {full + u8"<!-- BEGIN SETTINGS 其他 -->\n<!-- END SETTINGS -->\n",
         u8"a settings table of no group: 其他"},
        {full + u8"<!-- BEGIN SETTINGS 网络配置 -->\n<!-- END SETTINGS -->\n",
         u8"a second settings table of 网络配置"},
        {full + u8"<!-- BEGIN SETTINGS 网络配置 -->\n", "without its end marker"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        writeGuideTables(c.guide, problems);
        EXPECT_TRUE(hasProblem(problems, c.problem)) << c.problem;
    }
}

} // namespace
