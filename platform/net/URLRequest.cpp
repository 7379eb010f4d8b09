/*
 * Finds and edits a request's header fields by scanning the list in order, comparing names without
 * regard to case.
 */
#include "platform/net/URLRequest.h"

namespace platform {

URLRequest::URLRequest(QUrl url, QString method) : m_url(std::move(url)), m_method(std::move(method)) {}

QByteArray URLRequest::valueForHTTPHeaderField(const QByteArray& field) const
{
    for (const auto& [name, value] : m_headers) {
        if (name.compare(field, Qt::CaseInsensitive) == 0)
            return value;
    }
    // Also what a field with an empty value gives; hasHTTPHeaderField() tells the two apart.
    return {};
}

bool URLRequest::hasHTTPHeaderField(const QByteArray& field) const
{
    for (const auto& header : m_headers) {
        if (header.first.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void URLRequest::setValue(const QByteArray& value, const QByteArray& field)
{
    for (auto& header : m_headers) {
        if (header.first.compare(field, Qt::CaseInsensitive) == 0) {
            // Only the value changes: setting "accept" over "Accept" keeps the old spelling and
            // position.
            header.second = value;
            return;
        }
    }
    m_headers.append({field, value});
}

void URLRequest::removeHTTPHeaderField(const QByteArray& field)
{
    // Removes every match, not just the first; an absent field changes nothing.
    m_headers.removeIf([&](const auto& header) { return header.first.compare(field, Qt::CaseInsensitive) == 0; });
}

}  // namespace platform
