// XML from outside: only well-formed text without processing instructions
// reaches the framework's reader.
#include "XmlText.h"

#include <gtest/gtest.h>

namespace halden {
namespace {

TEST(XmlText, ProcessingInstructionsAreRefusedAndTheRestRead) {
    const std::pair<const char*, bool> cases[] = {
        {R"(<?xml version="1.0" encoding="UTF-8"?><a v="1"><b/>text</a>)", true},
        {"<a><!-- note --><![CDATA[<x>]]>text<b/></a>", true},
        {"<a>\n  <b/>\n</a>", true},
        // Text after a processing instruction inside an element: the
        // framework's reader goes round for ever there.
        {"<a><?pi data?>text</a>", false},
        {"<a>\r\n<?pi?>\r\n>text</a>", false},
        {"<a><?pi?><b/></a>", false},
        {"<?pi?><a/>", false},
        {"<a/><?pi?>", false},
        {"<a><b></a>", false},
        {"", false},
    };
    for (const auto& [text, read] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(halden::parseXmlText(text) != nullptr, read);
    }
}

} // namespace
} // namespace halden
