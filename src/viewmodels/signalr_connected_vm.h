#pragma once

#include "services/signalr_service.h"

#include <QObject>
#include <QQmlEngine>

// Whether the hub connection is up: the connection banner and the send
// guards read it.
class SignalRConnectedVM : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application")
    Q_PROPERTY(bool connected READ connected NOTIFY changed)

public:
    explicit SignalRConnectedVM(SignalRService &hub, QObject *parent = nullptr)
        : QObject(parent)
        , m_connected(hub.isConnected())
    {
        connect(&hub, &SignalRService::onConnectionChanged, this, [this](bool connected) {
            m_connected = connected;
            Q_EMIT changed();
        });
    }

    bool connected() const { return m_connected; }

Q_SIGNALS:
    void changed();

private:
    bool m_connected;
};
