#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>

// The application's single light theme: palette, fonts and the metrics the
// screens share. Constants live here so C++ (toasts, badges) and QML draw with
// the same values; QML reads them through the `AppTheme` singleton.
class AppTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor brandBlue MEMBER brandBlue CONSTANT)
    Q_PROPERTY(QColor darkBlue MEMBER darkBlue CONSTANT)
    Q_PROPERTY(QColor lightBlue MEMBER lightBlue CONSTANT)
    Q_PROPERTY(QColor ownBubble MEMBER ownBubble CONSTANT)
    Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
    Q_PROPERTY(QColor surfaceHighest MEMBER surfaceHighest CONSTANT)
    Q_PROPERTY(QColor windowBackground MEMBER windowBackground CONSTANT)
    Q_PROPERTY(QColor outline MEMBER outline CONSTANT)
    Q_PROPERTY(QColor text MEMBER text CONSTANT)
    Q_PROPERTY(QColor secondaryText MEMBER secondaryText CONSTANT)
    Q_PROPERTY(QColor hint MEMBER hint CONSTANT)
    Q_PROPERTY(QColor danger MEMBER danger CONSTANT)
    Q_PROPERTY(QColor success MEMBER success CONSTANT)
    Q_PROPERTY(QColor schemeError MEMBER schemeError CONSTANT)
    Q_PROPERTY(QColor menuShadow MEMBER menuShadow CONSTANT)
    Q_PROPERTY(QColor railSelected MEMBER railSelected CONSTANT)
    Q_PROPERTY(QColor railUnselected MEMBER railUnselected CONSTANT)
    Q_PROPERTY(QColor railIndicator MEMBER railIndicator CONSTANT)
    Q_PROPERTY(QColor railHover MEMBER railHover CONSTANT)

    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString titleFontFamily READ titleFontFamily CONSTANT)
    // Icons are ligatures of the bundled Material Icons (Outlined) font:
    // Text { font.family: AppTheme.iconFontFamily; text: "check_circle" }.
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)
    Q_PROPERTY(QStringList emojiFamilies READ emojiFamilies CONSTANT)
    Q_PROPERTY(int pageTransitionMs MEMBER pageTransitionMs CONSTANT)
    Q_PROPERTY(int tooltipDelayMs MEMBER tooltipDelayMs CONSTANT)

public:
    using QObject::QObject;

    static constexpr QRgb kBrandBlue = 0xFF1B72E8;
    static constexpr QRgb kDanger = 0xFFEF4444;
    static constexpr QRgb kSuccess = 0xFF10B981;

    const QColor brandBlue = QColor::fromRgba(kBrandBlue);
    const QColor darkBlue = QColor::fromRgba(0xFF1557A0);
    const QColor lightBlue = QColor::fromRgba(0xFFE0EDFF);
    const QColor ownBubble = QColor::fromRgba(0xFFDBE9FF);
    const QColor surface = QColor::fromRgba(0xFFFBFCFD);
    const QColor surfaceHighest = QColor::fromRgba(0xFFF3F5F8);
    const QColor windowBackground = QColor::fromRgba(0xFFEDF0F4);
    const QColor outline = QColor::fromRgba(0xFFDCE2EA);
    const QColor text = QColor::fromRgba(0xFF1E293B);
    const QColor secondaryText = QColor::fromRgba(0xFF64748B);
    const QColor hint = QColor::fromRgba(0xFF94A3B8);
    const QColor danger = QColor::fromRgba(kDanger);
    const QColor success = QColor::fromRgba(kSuccess);
    const QColor schemeError = QColor::fromRgba(0xFFB00020);
    const QColor menuShadow = QColor::fromRgba(0x401E293B);
    // The navigation rail is brand blue; what it shows is white, the
    // unselected destinations at 72 %, the selection pill at 22 % and a
    // hovered one fainter still.
    const QColor railSelected = QColor::fromRgba(0xFFFFFFFF);
    const QColor railUnselected = QColor::fromRgba(0xB8FFFFFF);
    const QColor railIndicator = QColor::fromRgba(0x38FFFFFF);
    const QColor railHover = QColor::fromRgba(0x1AFFFFFF);

    const int pageTransitionMs = 160;
    const int tooltipDelayMs = 350;

    // Registers the bundled fonts and makes the text family, with the colour
    // emoji fallback, the application's default font. Call once at start-up.
    static void loadFonts();

    static QString fontFamily();
    static QString titleFontFamily();
    static QString iconFontFamily();
    // Families that draw colour emoji, in order of preference.
    static QStringList emojiFamilies();

    // The palette for C++ items that draw themselves.
    static const AppTheme &palette();
};
