// kernel/interpreter.h: the Zu interpreter behind the Jupyter protocol (xeus). A cell
// runs line by line as a script does; each result is shown as text and, for tables and
// boxes, as HTML; service output is a stream; the first failing line ends the cell.
#pragma once
#include <string>
#include <string_view>
#include <vector>
#include <xeus/xinterpreter.hpp>

namespace zu::kernel {

class ZuInterpreter : public xeus::xinterpreter {
public:
    ZuInterpreter() = default;
    // Shows a plot in the output of the running cell, after the text written before it.
    void display_plot(std::string_view svg, std::string_view png);

private:
    void configure_impl() override {}
    nl::json execute_request_impl(int execution_counter, const std::string& code, bool silent,
                                  bool store_history, nl::json user_expressions, bool allow_stdin) override;
    nl::json complete_request_impl(const std::string& code, int cursor_pos) override;
    nl::json inspect_request_impl(const std::string& code, int cursor_pos, int detail_level) override;
    nl::json is_complete_request_impl(const std::string& code) override;
    nl::json kernel_info_request_impl() override;
    void shutdown_request_impl() override {}

    // Sends the service output gathered so far as a stream.
    void flush_stream();
    // Runs one line of the cell; false (the error published) when it failed.
    bool run_cell_line(int execution_counter, int line_number, const std::string& line);
    nl::json error_reply(const std::string& report, int line_number, const std::string& line);

    bool silent_ = false;
    nl::json last_error_;  // the reply of the line that failed
};

// Sends the interpreter's output to the kernel (before start-up, so that the banner and
// the start-up script's output are not written to the kernel's standard output).
void install_output_capture();

}  // namespace zu::kernel
