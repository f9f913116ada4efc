#include "titleprint.h"

#include "fonts.h"

#include <QFontMetrics>
#include <QLibrary>
#include <QPainter>
#include <QPrinterInfo>

namespace orlemis::ui {

namespace {

// The texts of the title print.
QString noPrinterText()
{
    return QStringLiteral("找不到預設印表機，無法列印。請先在系統中安裝印表機並設為預設印表機。");
}
QString withReason(const QString& text, const QString& reason)
{
    return reason.isEmpty() ? text : text + QStringLiteral("（印表機的訊息：%1）").arg(reason);
}
QString stoppedText(const QString& printer, const QString& reason)
{
    return withReason(QStringLiteral("預設印表機「%1」已停止或發生錯誤，標題沒有列印。"
                                     "請先在系統的印表機設定中恢復這台印表機，再按 F7。")
                          .arg(printer),
                      reason);
}
QString notAcceptingText(const QString& printer, const QString& reason)
{
    return withReason(QStringLiteral("預設印表機「%1」目前不接受列印工作，標題沒有列印。"
                                     "請先在系統的印表機設定中讓它接受工作，再按 F7。")
                          .arg(printer),
                      reason);
}
QString notStartedText(const QString& printer)
{
    return QStringLiteral("無法在印表機「%1」上開始列印，標題沒有列印。").arg(printer);
}
QString notSentText(const QString& printer)
{
    return QStringLiteral("列印失敗：資料未能送到印表機「%1」。").arg(printer);
}
QString refusedText(const QString& printer, const QString& reason)
{
    return withReason(QStringLiteral("印表機「%1」沒有接受這份列印工作，標題沒有列印。").arg(printer), reason);
}

// The few calls of the print server's client library used here, found at run time: the
// program needs the library neither to build nor to run, and without it prints through Qt
// alone (Qt's own printing goes through the same library when it is there). These types
// and calls have kept their form since the library's first versions.
class CupsClient {
public:
    static CupsClient& instance()
    {
        static CupsClient client;
        return client;
    }

    bool available() const { return m_getNamedDest && m_freeDests && m_getOption && m_lastError && m_lastErrorString; }

    // The queue's options as the server reports them (printer-is-accepting-jobs,
    // printer-state-message); empty texts when the server cannot be asked.
    struct QueueInfo {
        QString acceptingJobs;
        QString stateMessage;
    };
    QueueInfo queueInfo(const QString& printerName) const
    {
        QueueInfo info;
        if (!available())
            return info;
        // Qt names a queue's instance "queue/instance"; the server knows them apart.
        const qsizetype slash = printerName.indexOf(QLatin1Char('/'));
        const QByteArray queue = printerName.left(slash < 0 ? printerName.size() : slash).toLocal8Bit();
        const QByteArray instance = slash < 0 ? QByteArray() : printerName.mid(slash + 1).toLocal8Bit();
        Dest* dest = m_getNamedDest(nullptr, queue.constData(), instance.isEmpty() ? nullptr : instance.constData());
        if (!dest)
            return info;
        info.acceptingJobs = QString::fromUtf8(m_getOption("printer-is-accepting-jobs", dest->numOptions, dest->options));
        info.stateMessage = QString::fromUtf8(m_getOption("printer-state-message", dest->numOptions, dest->options));
        m_freeDests(1, dest);
        return info;
    }

    // The server's answer to the last request of this thread, when it was an error: after a
    // print through Qt, that request is the job itself.
    std::optional<QString> lastRequestError() const
    {
        if (!available())
            return std::nullopt;
        // IPP status codes from 0x0400 on are client and server errors.
        constexpr int FirstErrorStatus = 0x0400;
        if (m_lastError() < FirstErrorStatus)
            return std::nullopt;
        return QString::fromUtf8(m_lastErrorString());
    }

private:
    struct Option {
        char* name;
        char* value;
    };
    struct Dest {
        char* name;
        char* instance;
        int isDefault;
        int numOptions;
        Option* options;
    };
    using GetNamedDest = Dest* (*)(void* http, const char* name, const char* instance);
    using FreeDests = void (*)(int count, Dest* dests);
    using GetOption = const char* (*)(const char* name, int count, Option* options);
    using LastError = int (*)();
    using LastErrorString = const char* (*)();

    CupsClient() : m_library(QStringLiteral("cups"), 2)
    {
        if (!m_library.load())
            return;
        m_getNamedDest = reinterpret_cast<GetNamedDest>(m_library.resolve("cupsGetNamedDest"));
        m_freeDests = reinterpret_cast<FreeDests>(m_library.resolve("cupsFreeDests"));
        m_getOption = reinterpret_cast<GetOption>(m_library.resolve("cupsGetOption"));
        m_lastError = reinterpret_cast<LastError>(m_library.resolve("cupsLastError"));
        m_lastErrorString = reinterpret_cast<LastErrorString>(m_library.resolve("cupsLastErrorString"));
    }

    QLibrary m_library;
    GetNamedDest m_getNamedDest = nullptr;
    FreeDests m_freeDests = nullptr;
    GetOption m_getOption = nullptr;
    LastError m_lastError = nullptr;
    LastErrorString m_lastErrorString = nullptr;
};

class SystemPrintSystem : public PrintSystem {
public:
    std::optional<Printer> defaultPrinter() override
    {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull())
            return std::nullopt;
        const CupsClient::QueueInfo queue = CupsClient::instance().queueInfo(info.printerName());
        return Printer{info.printerName(), stateOf(info.state(), queue.acceptingJobs), queue.stateMessage};
    }

    Job printTitle(const QString& printerName, const QString& title) override
    {
        QPrinter printer(QPrinterInfo::printerInfo(printerName));
        QPainter painter;
        if (!painter.begin(&printer))
            return {Job::Outcome::NotStarted, {}};
        const QFont font = arialFont(12);
        painter.setFont(font);
        const QFontMetrics metrics(font, &printer);
        // Two empty lines, then the title.
        const int line = metrics.lineSpacing();
        painter.drawText(0, 2 * line + metrics.ascent(), title);
        if (!painter.end())
            return {Job::Outcome::NotSent, {}};
        // Qt hands the finished page to the print server and keeps no word of its answer;
        // the client library does.
        if (printer.outputFormat() == QPrinter::NativeFormat)
            if (const std::optional<QString> refusal = CupsClient::instance().lastRequestError())
                return {Job::Outcome::Refused, *refusal};
        return {Job::Outcome::Sent, {}};
    }
};

std::unique_ptr<PrintSystem>& currentSlot()
{
    static std::unique_ptr<PrintSystem> system;
    return system;
}

}  // namespace

PrintSystem::State PrintSystem::stateOf(QPrinter::PrinterState printerState, const QString& acceptingJobs)
{
    if (printerState == QPrinter::Error || printerState == QPrinter::Aborted)
        return State::Stopped;
    if (acceptingJobs.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || acceptingJobs == QLatin1String("0"))
        return State::NotAccepting;
    return State::Ready;
}

std::unique_ptr<PrintSystem> makeSystemPrintSystem()
{
    return std::make_unique<SystemPrintSystem>();
}

PrintSystem& currentPrintSystem()
{
    std::unique_ptr<PrintSystem>& system = currentSlot();
    if (!system)
        system = makeSystemPrintSystem();
    return *system;
}

void setCurrentPrintSystem(std::unique_ptr<PrintSystem> system)
{
    currentSlot() = std::move(system);
}

search::Status printTitle(PrintSystem& system, const QString& title)
{
    const std::optional<PrintSystem::Printer> printer = system.defaultPrinter();
    if (!printer)
        return search::Failure{noPrinterText()};
    switch (printer->state) {
    case PrintSystem::State::Stopped:
        return search::Failure{stoppedText(printer->name, printer->reason)};
    case PrintSystem::State::NotAccepting:
        return search::Failure{notAcceptingText(printer->name, printer->reason)};
    case PrintSystem::State::Ready:
        break;
    }
    const PrintSystem::Job job = system.printTitle(printer->name, title);
    switch (job.outcome) {
    case PrintSystem::Job::Outcome::Sent:
        return {};
    case PrintSystem::Job::Outcome::NotStarted:
        return search::Failure{notStartedText(printer->name)};
    case PrintSystem::Job::Outcome::NotSent:
        return search::Failure{notSentText(printer->name)};
    case PrintSystem::Job::Outcome::Refused:
        return search::Failure{refusedText(printer->name, job.reason)};
    }
    return {};
}

}  // namespace orlemis::ui
