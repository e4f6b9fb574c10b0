#pragma once
// A program the test fixtures run beside the test: the SMTP server, the gateway simulator.
// Started with fork and exec rather than QProcess: Qt starts children through a clone call
// that the thread sanitizer does not intercept, and after one such start the sanitizer no
// longer sees the test's main-thread locks and reports races that are none.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tarvex::test {

class TChildProcess {
public:
    TChildProcess() = default;
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;
    ~TChildProcess()
    {
        Kill();
        CloseInput();
        CloseOutput();
    }

    // Runs the program (looked up in PATH when it has no slash). Its input and output are
    // pipes to the test; its error output is the test's.
    bool Start(const QString& program, const QStringList& arguments)
    {
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(output, O_CLOEXEC) != 0) {
            ::close(input[0]);
            ::close(input[1]);
            return false;
        }
        // Built before the fork: the child only duplicates descriptors and executes.
        std::vector<std::string> strings{program.toStdString()};
        for (const QString& argument : arguments)
            strings.push_back(argument.toStdString());
        std::vector<char*> argv;
        for (std::string& text : strings)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        if (pid < 0) {
            ::close(input[1]);
            ::close(output[0]);
            return false;
        }
        m_pid = pid;
        m_input = input[1];
        m_output = output[0];
        return true;
    }

    bool Running()
    {
        if (m_pid <= 0)
            return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == 0)
            return true;
        m_pid = -1;
        m_exitStatus = status;
        return false;
    }

    // Exit code of a child that ended by itself, or -1.
    int ExitCode() const { return WIFEXITED(m_exitStatus) ? WEXITSTATUS(m_exitStatus) : -1; }

    bool Write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (m_input >= 0 && done < bytes.size()) {
            const ssize_t n =
                ::write(m_input, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return false;
            done += n;
        }
        return done == bytes.size();
    }

    // The child sees the end of its input.
    void CloseInput()
    {
        if (m_input >= 0)
            ::close(m_input);
        m_input = -1;
    }

    // Waits until output arrives or the deadline passes; false at the deadline or when the
    // child has closed its output.
    bool WaitForOutput(QDeadlineTimer deadline)
    {
        if (m_output < 0)
            return false;
        pollfd fd{m_output, POLLIN, 0};
        const qint64 remaining = deadline.remainingTime();
        if (::poll(&fd, 1, remaining < 0 ? -1 : int(remaining)) <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = ::read(m_output, chunk, sizeof chunk);
        if (n <= 0) {
            CloseOutput();
            return false;
        }
        m_buffer.append(chunk, n);
        return true;
    }

    // The descriptor of the child's output, for a notifier that reads it as it comes; -1 once
    // the child closed it.
    int OutputDescriptor() const { return m_output; }

    // What the child printed and was not taken yet, without waiting.
    QByteArray TakeOutput()
    {
        while (WaitForOutput(QDeadlineTimer(0))) {
        }
        return std::exchange(m_buffer, QByteArray());
    }

    // The next whole line (with its line feed), waited for until the deadline; otherwise what
    // came of it, which may be empty.
    QByteArray ReadLine(QDeadlineTimer deadline)
    {
        for (;;) {
            const qsizetype end = m_buffer.indexOf('\n');
            if (end >= 0) {
                QByteArray line = m_buffer.left(end + 1);
                m_buffer.remove(0, end + 1);
                return line;
            }
            if (!WaitForOutput(deadline))
                return std::exchange(m_buffer, QByteArray());
        }
    }

    // True when the child ended before the deadline.
    bool WaitForFinished(QDeadlineTimer deadline)
    {
        if (m_pid <= 0)
            return true;
        const int pidfd = int(::syscall(SYS_pidfd_open, m_pid, 0));
        if (pidfd >= 0) {
            pollfd fd{pidfd, POLLIN, 0};
            const qint64 remaining = deadline.remainingTime();
            ::poll(&fd, 1, remaining < 0 ? -1 : int(remaining));
            ::close(pidfd);
        }
        return !Running();
    }

    // Sends the signal to a running child.
    void Signal(int signal)
    {
        if (m_pid > 0)
            ::kill(m_pid, signal);
    }

    // Ends the child at once, as a crash would.
    void Kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &m_exitStatus, 0);
        m_pid = -1;
    }

private:
    void CloseOutput()
    {
        if (m_output >= 0)
            ::close(m_output);
        m_output = -1;
    }

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_exitStatus = 0;
    QByteArray m_buffer;
};

} // namespace tarvex::test
