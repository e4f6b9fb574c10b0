/*
 * Builds the tree in one pass of QXmlStreamReader. All nodes sit in one vector and are linked by
 * index through first child, last child and next sibling, with the document node at index 0.
 * Attributes are held apart in a second vector, and only for elements that have any. Each Read
 * clears everything first, so it replaces the previous tree, and it must run before any lookup.
 */
#include "exchange/xmltree.h"

#include <QByteArray>
#include <QXmlStreamReader>

namespace tarvex {

QString TXmlTree::Read(const QByteArray& bytes, int maxDepth, qint64& line, qint64* column)
{
    m_nodes.clear();
    m_attributes.clear();
    m_names.clear();
    // About one node for every 20 bytes of an indented file: growing the list node by node
    // would copy it over and over.
    m_nodes.reserve(size_t(bytes.size() / 20) + 1);
    m_nodes.emplace_back(); // the document
    // The path of open elements from the document down; its size is the new element's depth, so
    // with maxDepth 16 a seventeenth nested element is refused.
    std::vector<int> open{0};
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (int(open.size()) > maxDepth) {
                line = reader.lineNumber();
                if (column)
                    *column = reader.columnNumber();
                return QStringLiteral("elements nested deeper than %1 levels").arg(maxDepth);
            }
            TNode node;
            node.Name = Intern(reader.qualifiedName());
            if (!reader.attributes().isEmpty()) {
                node.Attributes = int(m_attributes.size());
                m_attributes.push_back(reader.attributes());
            }
            open.push_back(Append(open.back(), std::move(node)));
            break;
        }
        case QXmlStreamReader::EndElement:
            // Back to the parent: later children and texts are appended under it.
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Which texts QDomDocument keeps: none that is only white space.
            if (!reader.isWhitespace() &&
                (reader.isCDATA() || !reader.text().trimmed().isEmpty())) {
                TNode text;
                text.Text = reader.text().toString();
                Append(open.back(), std::move(text));
            }
            break;
        default:
            break;
        }
    }
    // On an error the tree keeps what was read up to that point; callers go by the returned
    // reason.
    if (reader.hasError()) {
        line = reader.lineNumber();
        if (column)
            *column = reader.columnNumber();
        return reader.errorString();
    }
    return QString();
}

int TXmlTree::Append(int parent, TNode node)
{
    // The owner is looked up only after push_back, because the push can reallocate the vector and
    // invalidate a reference taken before it.
    const int index = int(m_nodes.size());
    m_nodes.push_back(std::move(node));
    TNode& owner = m_nodes[size_t(parent)];
    // Keeping LastChild links each new child in constant time instead of walking the sibling
    // chain.
    if (owner.LastChild == None)
        owner.FirstChild = index;
    else
        m_nodes[size_t(owner.LastChild)].Next = index;
    owner.LastChild = index;
    return index;
}

const QString& TXmlTree::Intern(QStringView name)
{
    // A file has a few dozen names, each used thousands of times.
    for (const QString& known : m_names) {
        if (known == name)
            return known;
    }
    // The returned reference is copied into the node at once; a later push_back may move the
    // stored strings.
    m_names.push_back(name.toString());
    return m_names.back();
}

int TXmlTree::FirstChildElement(int parent, QLatin1String name) const
{
    for (int child = m_nodes[size_t(parent)].FirstChild; child != None;
         child = m_nodes[size_t(child)].Next) {
        const TNode& node = m_nodes[size_t(child)];
        // A null name marks a text node, so texts are skipped; an empty name matches any element.
        if (!node.Name.isNull() && (name.isEmpty() || node.Name == name))
            return child;
    }
    return None;
}

int TXmlTree::NextSiblingElement(int element) const
{
    for (int next = m_nodes[size_t(element)].Next; next != None;
         next = m_nodes[size_t(next)].Next) {
        if (!m_nodes[size_t(next)].Name.isNull())
            return next;
    }
    return None;
}

QString TXmlTree::Text(int element) const
{
    const TNode& node = m_nodes[size_t(element)];
    const int only = node.FirstChild;
    if (only != None && only == node.LastChild && m_nodes[size_t(only)].Name.isNull())
        return m_nodes[size_t(only)].Text; // the usual case: shared, not copied
    QString text = QStringLiteral("");     // empty, not null, as QDomElement::text gives it
    // Texts of nested elements are joined in file order too: <a>x<b>y</b>z</a> gives "xyz".
    AppendText(element, text);
    return text;
}

void TXmlTree::AppendText(int element, QString& text) const
{
    for (int child = m_nodes[size_t(element)].FirstChild; child != None;
         child = m_nodes[size_t(child)].Next) {
        const TNode& node = m_nodes[size_t(child)];
        if (node.Name.isNull())
            text += node.Text;
        else
            AppendText(child, text);
    }
}

QString TXmlTree::Attribute(int element, QLatin1String name) const
{
    const int attributes = m_nodes[size_t(element)].Attributes;
    // An element without attributes has no entry in m_attributes and gives a null string.
    if (attributes == None)
        return QString();
    return m_attributes[size_t(attributes)].value(name).toString();
}

} // namespace tarvex
