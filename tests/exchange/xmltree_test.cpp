// The compact tree must read a file as QDomDocument does: element names, texts (white space,
// CDATA, entities, comments and nested elements included) and attributes; and refuse what the
// filter file refuses, with the reader's reason and line.

#include "exchange/xmltree.h"

#include <QDomDocument>
#include <gtest/gtest.h>

using namespace tarvex;

namespace {

// Walks both trees side by side, element by element.
void ExpectSameElements(const TXmlTree& tree, int element, const QDomElement& dom,
                        const std::string& path)
{
    SCOPED_TRACE(path);
    ASSERT_NE(element, TXmlTree::None);
    ASSERT_FALSE(dom.isNull());
    EXPECT_EQ(tree.Name(element), dom.tagName());
    EXPECT_EQ(tree.Text(element), dom.text());
    EXPECT_EQ(tree.Text(element).isNull(), dom.text().isNull());
    for (const char* name : {"enabled", "version", "usageFlag", "x:enabled", "missing"})
        EXPECT_EQ(tree.Attribute(element, QLatin1String(name)), dom.attribute(name)) << name;
    for (const char* name : {"name", "popup", "b", "x:name"}) {
        const int mine = tree.FirstChildElement(element, QLatin1String(name));
        EXPECT_EQ(mine == TXmlTree::None, dom.firstChildElement(name).isNull()) << name;
    }
    int child = tree.FirstChildElement(element);
    QDomElement domChild = dom.firstChildElement();
    while (!domChild.isNull()) {
        ExpectSameElements(tree, child, domChild, path + "/" + domChild.tagName().toStdString());
        child = tree.NextSiblingElement(child);
        domChild = domChild.nextSiblingElement();
    }
    EXPECT_EQ(child, TXmlTree::None);
}

TEST(XmlTreeTest, ReadsAsTheDomDoes)
{
    const char* documents[] = {
        "<filters version=\"1\"><filter enabled=\"1\"><name>\"Fire\"</name></filter></filters>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- stations -->\n<filters version=\" 2 \">\n"
        "  <filter enabled=\"0\">\n    <name>  \"spaced\"  </name>\n    <popup enabled=\"1\">"
        "<title>\"\"</title><b/></popup>\n  </filter>\n</filters>\n",
        // White space only, as text and as CDATA; no-break spaces only.
        "<r><name>   </name><b><![CDATA[  ]]></b><popup>\xc2\xa0\xc2\xa0</popup></r>",
        // Text around nested elements, comments, entities and character references.
        "<r><name>a<b>b</b> c<!-- no -->d &amp; &lt;&#x41;&#66;<b> </b>e</name></r>",
        "<r><name><![CDATA[x < y]]> and <b>z</b></name><b>\n</b><b>\t1\t</b></r>",
        // Prefixed names without namespace processing of their own.
        "<x:r xmlns:x=\"urn:x\"><x:name x:enabled=\"1\" enabled=\"0\">v</x:name></x:r>",
        // A document type with an entity of its own, and a processing instruction.
        "<!DOCTYPE r [<!ENTITY fire \"FIRE\">]><r><name>&fire; zone<?pi data?> 1</name></r>",
        "<r usageFlag=\"\"><name/><name>second</name></r>",
    };
    for (const char* text : documents) {
        SCOPED_TRACE(text);
        const QByteArray bytes(text);
        TXmlTree tree;
        qint64 line = 0;
        ASSERT_EQ(tree.Read(bytes, 16, line), QString());
        QDomDocument dom;
        ASSERT_TRUE(dom.setContent(bytes));
        ExpectSameElements(tree, tree.Root(), dom.documentElement(), "root");
    }
}

TEST(XmlTreeTest, FaultsGiveTheReasonAndLine)
{
    struct TCase {
        const char* text;
        int depth;
        const char* reason; // the start of it
        qint64 line;
    } cases[] = {
        {"<a>\n<b>\n<c/>\n</b>\n</a>", 2, "elements nested deeper than 2 levels", 3},
        {"<a>\n<b>\n</a>", 16, "Opening and ending tag mismatch", 3},
        {"<a>\n<p:b/>\n</a>", 16, "Namespace prefix 'p' not declared", 2},
        {"", 16, "Premature end of document", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        TXmlTree tree;
        qint64 line = 0;
        const QString reason = tree.Read(QByteArray(c.text), c.depth, line);
        EXPECT_TRUE(reason.startsWith(QLatin1String(c.reason))) << reason.toStdString();
        EXPECT_EQ(line, c.line);
    }
    TXmlTree deep;
    qint64 line = 0;
    EXPECT_EQ(deep.Read(QByteArray("<a><b><c/></b></a>"), 3, line), QString()) << "at the limit";
}

} // namespace
