#pragma once
// An XML file read in one pass into a compact tree of elements and texts, for reading files of
// thousands of filters: a QDomDocument of such a file cost most of the import in building and
// freeing its nodes. Elements are named by their qualified names, and texts are kept as
// QDomDocument keeps them (text that is only white space is dropped, CDATA is text), so that
// an element's text is what QDomElement::text gives.

#include <QString>
#include <QXmlStreamAttributes>
#include <vector>

class QByteArray;

namespace tarvex {

class TXmlTree {
public:
    static constexpr int None = -1;

    // Reads the bytes, refusing elements nested deeper than maxDepth. The reason of the first
    // fault with its line (and column, when asked for), or an empty reason.
    QString Read(const QByteArray& bytes, int maxDepth, qint64& line, qint64* column = nullptr);

    // The root element, or None.
    int Root() const { return FirstChildElement(0); }
    const QString& Name(int element) const { return m_nodes[size_t(element)].Name; }
    // The first child element of that name (any name when empty), or None.
    int FirstChildElement(int parent, QLatin1String name = QLatin1String()) const;
    // The next element after this one under the same parent, or None.
    int NextSiblingElement(int element) const;
    // Every text inside the element, in file order.
    QString Text(int element) const;
    // The value of the attribute of that qualified name; empty when there is none.
    QString Attribute(int element, QLatin1String name) const;

private:
    struct TNode {
        QString Name; // null for a text
        QString Text;
        int Attributes = None; // index into m_attributes
        int FirstChild = None;
        int LastChild = None;
        int Next = None;
    };

    int Append(int parent, TNode node);
    void AppendText(int element, QString& text) const;
    const QString& Intern(QStringView name);

    std::vector<TNode> m_nodes; // the document first
    std::vector<QXmlStreamAttributes> m_attributes;
    std::vector<QString> m_names; // one copy of each element name
};

} // namespace tarvex
