#include "startup_settings.h"

#include <QDate>
#include <QLocale>
#include <QQuickStyle>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

class TestStartupSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Whatever the machine or the environment says, the controls are drawn in
    // the Basic style and values are formatted as in the United States.
    void pinsStyleAndLocale()
    {
        qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion");
        QLocale::setDefault(QLocale(QLocale::Vietnamese, QLocale::Vietnam));
        startup_settings::apply();
        QCOMPARE(QQuickStyle::name(), u"Basic"_s);
        QCOMPARE(QLocale().name(), u"en_US"_s);
        QCOMPARE(QLocale().toString(1234567.5, 'f', 1), u"1,234,567.5"_s);
        QCOMPARE(QLocale().toString(QDate(2026, 3, 7), QLocale::ShortFormat), u"3/7/26"_s);
    }
};

QTEST_MAIN(TestStartupSettings)
#include "tst_startup_settings.moc"
