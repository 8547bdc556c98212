// kernel/main.cpp: zu-kernel, the Jupyter kernel. It starts the interpreter as a script
// runs (profile.zus of the notebook's directory included) and serves the protocol with
// xeus: the shell channel in this thread, the control channel in one of its own.
//
// Interrupts: the interrupt signal is blocked in every thread and taken by one thread
// that waits for it and raises the interpreter's break counter, so no thread is ever
// interrupted inside a call (the messaging library's calls would fail). An
// interrupt_request on the control channel is turned into the same signal.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <xeus/xkernel.hpp>
#include <xeus/xkernel_configuration.hpp>
#include <xeus/xserver_shell_main.hpp>
#include "core/memory.h"
#include "host/host.h"
#include "kernel/interpreter.h"

namespace {

// The shell-main server of xeus, passing every message on and raising the interrupt
// signal for an interrupt_request before the kernel replies to it.
class InterruptingServer : public xeus::xserver {
public:
    explicit InterruptingServer(std::unique_ptr<xeus::xserver> inner) : inner_(std::move(inner)) {
        inner_->register_shell_listener([this](xeus::xmessage m) { notify_shell_listener(std::move(m)); });
        inner_->register_control_listener([this](xeus::xmessage m) {
            if (m.header().value("msg_type", "") == "interrupt_request") kill(getpid(), SIGINT);
            notify_control_listener(std::move(m));
        });
        inner_->register_stdin_listener([this](xeus::xmessage m) { notify_stdin_listener(std::move(m)); });
        inner_->register_internal_listener([this](nl::json m) { return notify_internal_listener(std::move(m)); });
    }

private:
    xeus::xcontrol_messenger& get_control_messenger_impl() override { return inner_->get_control_messenger(); }
    void send_shell_impl(xeus::xmessage m) override { inner_->send_shell(std::move(m)); }
    void send_control_impl(xeus::xmessage m) override { inner_->send_control(std::move(m)); }
    void send_stdin_impl(xeus::xmessage m) override { inner_->send_stdin(std::move(m)); }
    void publish_impl(xeus::xpub_message m, xeus::channel c) override { inner_->publish(std::move(m), c); }
    void start_impl(xeus::xpub_message m) override { inner_->start(std::move(m)); }
    void abort_queue_impl(const listener& l, long interval) override { inner_->abort_queue(l, interval); }
    void stop_impl() override { inner_->stop(); }
    void update_config_impl(xeus::xconfiguration& config) const override { inner_->update_config(config); }

    std::unique_ptr<xeus::xserver> inner_;
};

std::unique_ptr<xeus::xserver> make_server(xeus::xcontext& context, const xeus::xconfiguration& config,
                                           nl::json::error_handler_t handler) {
    return std::make_unique<InterruptingServer>(xeus::make_xserver_shell_main(context, config, handler));
}

// Blocks the interrupt signal here (every thread started later inherits the mask) and
// starts the thread that takes it.
void take_interrupts_in_one_thread() {
    static sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);
    std::thread([] {
        for (;;) {
            int number = 0;
            if (sigwait(&interrupts, &number) == 0) zu::break_count = zu::break_count + 1;
        }
    }).detach();
}

const char usage[] = "Usage: zu-kernel -f CONNECTION_FILE\n"
                     "The Zu kernel for Jupyter, started by Jupyter with the connection file it writes.\n";

}  // namespace

int main(int argc, char** argv) {
    std::string connection_file;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-f") == 0 && i + 1 < argc) connection_file = argv[++i];
        else if (std::strcmp(argv[i], "--help") == 0) return std::fputs(usage, stdout), 0;
    }
    if (connection_file.empty()) return std::fputs(usage, stderr), 2;
    take_interrupts_in_one_thread();
    signal(SIGPIPE, SIG_IGN);
    // A keyboard read (1!:1 ]1) meets the end of input instead of waiting on a terminal.
    int null_input = open("/dev/null", O_RDONLY);
    if (null_input >= 0) {
        dup2(null_input, 0);
        close(null_input);
    }
    zu::kernel::install_output_capture();
    char program[] = "zu";
    char* arguments[] = {program, nullptr};
    if (!zu::initialise(1, arguments)) {
        std::fputs("zu-kernel: the interpreter could not start\n", stderr);
        return 1;
    }
    try {
        xeus::xconfiguration config = xeus::load_configuration(connection_file);
        auto context = xeus::make_context<zmq::context_t>();
        auto interpreter = std::make_unique<zu::kernel::ZuInterpreter>();
        xeus::xkernel kernel(config, xeus::get_user_name(), std::move(context), std::move(interpreter), make_server,
                             xeus::make_in_memory_history_manager(), nullptr, xeus::make_null_debugger,
                             nl::json::object(), nl::json::error_handler_t::replace);
        kernel.start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zu-kernel: %s\n", e.what());
        return 1;
    }
    return 0;
}
