// vesk-devserver: the reference chat server for development, the demo and tests.
#include "demo_seed.h"
#include "dev_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

// Turns the command line into DevServerOptions, starts the server and hands control to the event
// loop. The exit code tells a calling script what happened: 2 for options that cannot be used, 1
// for a server that did not start, otherwise whatever the event loop returns.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"vesk-devserver"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Reference chat server for VESK Chat (development, demo and tests)"_s);
    parser.addHelpOption();
    const QCommandLineOption port(
        u"port"_s, u"Port to listen on (0: any free port)."_s, u"port"_s, u"55874"_s);
    const QCommandLineOption bind(u"bind"_s, u"Address to bind to."_s, u"address"_s, u"127.0.0.1"_s);
    const QCommandLineOption dataDir(u"data-dir"_s,
        u"Directory for the database and stored files "
        "(default: in memory, gone at exit)."_s,
        u"dir"_s);
    const QCommandLineOption cert(u"tls-cert"_s, u"PEM certificate: serve https and wss."_s, u"file"_s);
    const QCommandLineOption key(u"tls-key"_s, u"PEM private key of the certificate."_s, u"file"_s);
    const QCommandLineOption demo(u"demo"_s, u"Seed the demo organisation into an empty database."_s);
    const QCommandLineOption hooks(
        u"test-hooks"_s, u"Enable the fault hooks under api/_test/ (loopback only)."_s);
    const QCommandLineOption lifetime(
        u"token-lifetime"_s, u"Access token lifetime in seconds."_s, u"seconds"_s, u"900"_s);
    const QCommandLineOption keepAlive(
        u"keep-alive"_s, u"Hub keep-alive ping interval in milliseconds."_s, u"ms"_s, u"15000"_s);
    const QCommandLineOption clientTimeout(
        u"client-timeout"_s, u"Hub client time-out in milliseconds."_s, u"ms"_s, u"30000"_s);
    const QCommandLineOption chunk(
        u"chunk-size"_s, u"Chunk size offered to chunked uploads, in bytes."_s, u"bytes"_s, u"1048576"_s);
    parser.addOptions(
        {port, bind, dataDir, cert, key, demo, hooks, lifetime, keepAlive, clientTimeout, chunk});
    // Ends the process by itself for --help and for unknown options, so the code below only runs
    // with arguments that parsed. The values are still plain text at this point.
    parser.process(app);

    QTextStream err(stderr);
    devserver::DevServerOptions options;
    bool ok = true;
    // A bad value clears ok instead of returning at once, so a single run reports all the wrong
    // options. The returned number may be out of range, or 0 after a failed parse; that does not
    // matter because the server is not built until ok has been checked.
    const auto number = [&](const QCommandLineOption &option, qint64 min, qint64 max) {
        bool parsed = false;
        const qint64 value = parser.value(option).toLongLong(&parsed);
        // Both bounds are inclusive: --port 65535 passes, while 65536 and "abc" are reported.
        if (!parsed || value < min || value > max) {
            err << "invalid value for --" << option.names().constFirst() << Qt::endl;
            ok = false;
        }
        return value;
    };
    // The range given to number keeps these narrowing casts lossless: 65535 is the largest
    // quint16, and 365 days are 31,536,000 seconds, which fits an int. Widen a range only together
    // with the type of its field.
    options.port = static_cast<quint16>(number(port, 0, 65535));
    options.accessTokenSeconds = static_cast<int>(number(lifetime, 1, 365 * 24 * 3600));
    options.hub.keepAliveMs = static_cast<int>(number(keepAlive, 10, 3'600'000));
    options.hub.clientTimeoutMs = static_cast<int>(number(clientTimeout, 10, 3'600'000));
    options.chunkSize = number(chunk, 1024, 64 * 1024 * 1024);
    if (!options.bindAddress.setAddress(parser.value(bind))) {
        err << "invalid --bind address" << Qt::endl;
        ok = false;
    }
    options.dataDir = parser.value(dataDir);
    options.tlsCertificatePath = parser.value(cert);
    options.tlsKeyPath = parser.value(key);
    // True when exactly one of the two paths is given; both or neither is accepted.
    if (options.tlsCertificatePath.isEmpty() != options.tlsKeyPath.isEmpty()) {
        err << "--tls-cert and --tls-key go together" << Qt::endl;
        ok = false;
    }
    options.demo = parser.isSet(demo);
    options.testHooks = parser.isSet(hooks);
    // Has to come after --bind is parsed, because it tests the address stored there.
    if (options.testHooks && !options.bindAddress.isLoopback()) {
        err << "--test-hooks is only allowed with a loopback --bind address" << Qt::endl;
        ok = false;
    }
    if (!ok)
        return 2;

    devserver::DevServer server(options);
    QString error;
    // A result of 0 means failure, and the reason is then in error.
    if (server.start(&error) == 0) {
        err << "vesk-devserver: " << error << Qt::endl;
        return 1;
    }
    QTextStream out(stdout);
    // The first line is machine-readable: scripts started with --port 0 read the port from it.
    out << "listening " << server.baseUrl() << Qt::endl;
    // Printed after the listening line, which has to stay first for the scripts that read it.
    if (options.demo) {
        out << "demo account: " << QString::fromUtf16(devserver::DemoSeed::username) << " / "
            << QString::fromUtf16(devserver::DemoSeed::password)
            << "   sso token: " << QString::fromUtf16(devserver::DemoSeed::ssoToken) << Qt::endl;
    }
    return app.exec();
}
