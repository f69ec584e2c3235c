// The panel's TypeScript declares the native functions it may call, with the
// fewest arguments each needs; the program's table must say the same, so a
// call the page can make is one the program knows, and the other way round.
#include "PanelController.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace halden {
namespace {

// name -> fewest arguments, from the arity table of the panel's source.
std::map<std::string, int> panelTable(std::string& problem) {
    std::ifstream in(KORVO_PANEL_NATIVE_CALLS);
    if (!in) {
        problem = "cannot read " KORVO_PANEL_NATIVE_CALLS;
        return {};
    }
    std::map<std::string, int> table;
    const std::regex entry(R"(^\s+(\w+): (\d+),$)");
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "export const nativeFunctionArity = {") {
            inside = true;
        } else if (inside && line == "} as const;") {
            return table;
        } else if (inside) {
            std::smatch match;
            if (!std::regex_match(line, match, entry)) {
                problem = "not an entry: " + line;
                return {};
            }
            if (!table.emplace(match[1], std::stoi(match[2])).second) {
                problem = "named twice: " + std::string(match[1]);
                return {};
            }
        }
    }
    problem = "no arity table in " KORVO_PANEL_NATIVE_CALLS;
    return {};
}

TEST(NativeCalls, PanelAndProgramDeclareTheSameFunctions) {
    std::string problem;
    const auto panel = panelTable(problem);
    ASSERT_TRUE(problem.empty()) << problem;

    std::map<std::string, int> program;
    for (const auto& function : halden::PanelController::nativeFunctions())
        EXPECT_TRUE(program.emplace(function.name, function.minimumArguments).second) << function.name;
    EXPECT_EQ(panel, program);

    for (const auto& [name, fewest] : program) {
        const auto* function = halden::PanelController::findNativeFunction(juce::String(name));
        ASSERT_NE(function, nullptr) << name;
        EXPECT_EQ(function->minimumArguments, fewest) << name;
    }
    EXPECT_EQ(halden::PanelController::findNativeFunction("getstate"), nullptr);
    EXPECT_EQ(halden::PanelController::findNativeFunction(""), nullptr);
}

} // namespace
} // namespace halden
