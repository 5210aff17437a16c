/*
 * Checks the XML helpers: text saved by serializeXml and loaded back with kXmlParseOptions keeps
 * carriage returns, line feeds, tabs and blank-only text, and rootElement returns the first
 * element after any declaration, comments and processing instructions.
 */
#include "shell/XmlDoc.h"

#include <gtest/gtest.h>

using namespace tessarel::shell;

TEST(XmlDoc, LineBreaksAndBlanksSurviveSaveAndLoad) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("r");
    root.append_child("text").text().set("one\r\ntwo\rthree\nfour");
    root.append_child("blank").text().set("  ");
    root.append_attribute("a").set_value("x\r\ny\tz");
    const std::string saved = serializeXml(doc);
    // No raw CR may appear in the saved text, because an XML parser turns raw CR and CRLF into LF;
    // the round trip below can only pass if they are written escaped.
    EXPECT_EQ(saved.find('\r'), std::string::npos) << saved;

    pugi::xml_document back;
    ASSERT_TRUE(back.load_string(saved.c_str(), kXmlParseOptions));
    const pugi::xml_node r = rootElement(back);
    EXPECT_EQ(elementText(r.child("text")), "one\r\ntwo\rthree\nfour");
    EXPECT_EQ(elementText(r.child("blank")), "  ");
    EXPECT_STREQ(r.attribute("a").value(), "x\r\ny\tz");
}

TEST(XmlDoc, TheFirstElementIsTheRoot) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<?xml version=\"1.0\"?><!-- c --><?pi x?><root><a>1</a></root><!--after-->", kXmlParseOptions));
    EXPECT_STREQ(rootElement(doc).name(), "root");
    EXPECT_EQ(childText(rootElement(doc), "a"), "1");
    // A missing child gives std::nullopt, which tells it apart from an element with empty text.
    EXPECT_EQ(childText(rootElement(doc), "b"), std::nullopt);
    pugi::xml_document empty;
    // A document without elements gives a null node, which tests false.
    EXPECT_FALSE(rootElement(empty));
}
