#pragma once

#include "models/source_type_dto.h"
#include "widgets/app/dialog_request.h"

#include <QCoroTask>
#include <QPointer>
#include <optional>

class ApiService;
class DialogService;

// What the join dialog answers: the typed code and the chosen type's code.
struct JoinSourceResult
{
    QString sourceCode;
    QString sourceType;
};

// "Tham gia nhóm trao đổi": a source type from the server's list and a code
// within it. The types are asked for once per opening, when the dialog is
// first drawn.
class JoinSourceRequest : public DialogRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showJoinSourceDialog")
    Q_PROPERTY(LoadState loadState READ loadState NOTIFY typesChanged)
    // The red line shown when the types could not be loaded.
    Q_PROPERTY(QString loadError READ loadError NOTIFY typesChanged)
    Q_PROPERTY(QStringList typeNames READ typeNames NOTIFY typesChanged)
    // -1 while no type is selected.
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
    Q_PROPERTY(QString codeHint READ codeHint NOTIFY selectionChanged)
    // The code field's input filters, in order (TextFilterValidator.Filter).
    Q_PROPERTY(QList<int> codeFilters READ codeFilters CONSTANT)

public:
    enum class LoadState { Loading, Failed, Loaded };
    Q_ENUM(LoadState)

    // `api` lives as long as the process.
    explicit JoinSourceRequest(ApiService *api, QObject *parent = nullptr);

    LoadState loadState() const { return m_loadState; }
    QString loadError() const { return m_loadError; }
    QStringList typeNames() const;
    int selectedIndex() const { return m_selected; }
    QString codeHint() const;
    QList<int> codeFilters() const;
    std::optional<JoinSourceResult> result() const { return m_result; }

    // Starts loading the types, the first time only.
    Q_INVOKABLE void loadTypes();
    // The loaded list; the first type becomes selected when none is.
    void setTypes(QList<SourceTypeDto> types);
    Q_INVOKABLE void choose(int index);
    // Answers with the trimmed code when a type is selected and the code is
    // not empty; otherwise nothing happens.
    Q_INVOKABLE void submit(const QString &code);

    // "Nhập mã", or "Nhập mã " and the type's name in lower case.
    static QString hintFor(const std::optional<SourceTypeDto> &type);
    static inline const QString kTypesFailed = QStringLiteral("Không tải được danh sách loại nhóm");

Q_SIGNALS:
    void typesChanged();
    void selectionChanged();

private:
    QCoro::Task<> runLoad();

    QPointer<ApiService> m_api;
    bool m_loadStarted = false;
    LoadState m_loadState = LoadState::Loading;
    QString m_loadError;
    QList<SourceTypeDto> m_types;
    int m_selected = -1;
    std::optional<JoinSourceResult> m_result;
};

// The chosen type and code; nothing on "Hủy", a click beside the dialog,
// Escape or dismissal.
QCoro::Task<std::optional<JoinSourceResult>> showJoinSourceDialog(DialogService &dialogs, ApiService &api);
