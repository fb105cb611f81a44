/*
 * Passes the typed text and caret through the chosen formatters in list order, each working on the
 * previous one's result, and writes both back to the caller.
 */
#include "widgets/app/text_filter_validator.h"

#include "utils/text_formatters.h"

void TextFilterValidator::setFilters(const QList<int> &filters)
{
    if (filters == m_filters)
        return;
    m_filters = filters;
    Q_EMIT filtersChanged();
    // QValidator's own signal, which tells an attached input to validate its present text again.
    Q_EMIT changed();
}

QValidator::State TextFilterValidator::validate(QString &input, int &pos) const
{
    text_formatters::EditValue value {input, pos};
    for (const int filter : m_filters) {
        switch (Filter(filter)) {
        case NoWhitespace:
            value = text_formatters::noWhitespace(value);
            break;
        case UpperCase:
            value = text_formatters::upperCase(value);
            break;
        case LowerCase:
            value = text_formatters::lowerCase(value);
            break;
        }
    }
    input = value.text;
    pos = value.cursor;
    // Text is corrected rather than refused, so no input is rejected.
    return Acceptable;
}
