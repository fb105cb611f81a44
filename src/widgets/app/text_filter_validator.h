#pragma once

#include <QQmlEngine>
#include <QValidator>

// Attaches the text formatters to a QML TextField/TextInput as its validator.
// Qt Quick text inputs adopt the text and caret a validator hands back, so the
// field shows the filtered value as the user types or pastes.
class TextFilterValidator : public QValidator
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<int> filters READ filters WRITE setFilters NOTIFY filtersChanged)
public:
    enum Filter { NoWhitespace, UpperCase, LowerCase };
    Q_ENUM(Filter)

    using QValidator::QValidator;

    QList<int> filters() const { return m_filters; }
    void setFilters(const QList<int> &filters);

    State validate(QString &input, int &pos) const override;

Q_SIGNALS:
    void filtersChanged();

private:
    QList<int> m_filters;
};
