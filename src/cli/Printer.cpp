#include "cli/Printer.h"

#include "util/Csv.h"

namespace cli {

Printer::Printer(Loop& loop, const Invocation& invocation, OutputFile& out)
    : m_format(invocation.format), m_header(invocation.header), m_out(out),
      m_flushLater(loop, [this] { flush(); })
{
    m_line.reserve(512);
}

void Printer::print(const FieldLine& line, std::string_view text)
{
    switch (m_format) {
    case Format::Text:
        write(text);
        return;
    case Format::Json:
        m_line.clear();
        appendJsonLine(m_line, line);
        write(m_line);
        return;
    case Format::Csv:
        if (!m_started && m_out.isNew()) {
            m_line.clear();
            if (!m_out.isStandardOutput()) {
                m_line += util::kUtf8Bom;
            }
            if (m_header) {
                appendCsvHeader(m_line, line);
            }
            if (!m_line.empty()) {
                write(m_line);
            }
        }
        m_started = true;
        m_line.clear();
        appendCsvRow(m_line, line);
        write(m_line);
        return;
    }
}

void Printer::write(std::string_view text)
{
    check(m_out.write(text));
    if (m_out.isTerminal()) {
        flush();
        return;
    }
    // Lines that keep coming are flushed by the write that finds them a
    // second old, on the program's way anyway; the timer, a little later,
    // only flushes the last of them. Flushing from the timer alone would
    // wake the program once a second more.
    const auto now = std::chrono::steady_clock::now();
    if (!m_flushLater.active()) {
        m_unflushedSince = now;
        m_flushLater.start(kFlushAfter + kFlushAfter / 4);
    } else if (now - m_unflushedSince >= kFlushAfter) {
        flush();
    }
}

void Printer::flush()
{
    m_flushLater.stop();
    check(m_out.flush());
}

void Printer::check(bool written)
{
    if (!written && !m_failureTold) {
        m_failureTold = true;
        if (m_failed) {
            m_failed();
        }
    }
}

} // namespace cli
