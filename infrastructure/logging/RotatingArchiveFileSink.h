#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include <spdlog/details/file_helper.h>
#include <spdlog/details/os.h>
#include <spdlog/fmt/fmt.h>
#include <spdlog/sinks/base_sink.h>

namespace Brix
{

/// File sink that writes to one active file and, before a record would bring
/// the file past `size_limit` bytes, renames it to "<path>.0" after moving the
/// older rotated files up by one index ("<path>.i" to "<path>.i+1", also in
/// their archived form "<path>.i<suffix>"), keeping indices 0 to `kept_files`.
/// After each rotation the newest rotated file is handed to `on_rotated`
/// (which archives it, e.g. compresses it to "<path>.0.gz").
///
/// The file size is read only when the file is opened; afterwards the written
/// bytes are counted. Everything runs under the base sink's mutex, the
/// archiving callback included, on the thread that logs the record.
template <typename Mutex>
class rotating_archive_file_sink final : public spdlog::sinks::base_sink<Mutex>
{
public:
    using archive_callback = std::function<void(const std::string&)>;

    /// Opens `base_path` for appending (creating missing folders). With
    /// `rotate_on_open` a non-empty existing file is rotated first. Throws
    /// spdlog::spdlog_ex when the file cannot be opened or the rotation fails.
    rotating_archive_file_sink(std::string base_path, std::uint64_t size_limit, std::uint64_t kept_files,
                               std::string archive_suffix, archive_callback on_rotated, bool rotate_on_open)
        : base_path_(std::move(base_path)),
          size_limit_(size_limit),
          kept_files_(kept_files),
          archive_suffix_(std::move(archive_suffix)),
          on_rotated_(std::move(on_rotated))
    {
        active_file_.open(base_path_, false);
        written_bytes_ = active_file_.size();
        if (rotate_on_open && written_bytes_ != 0)
        {
            rotate_();
            written_bytes_ = 0;
            archive_();
        }
    }

    /// "<path>.<index>".
    static std::string rotated_name(const std::string& path, std::uint64_t index)
    {
        return fmt::format("{}.{}", path, index);
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        spdlog::memory_buf_t formatted;
        spdlog::sinks::base_sink<Mutex>::formatter_->format(msg, formatted);
        written_bytes_ += formatted.size();
        if (size_limit_ < written_bytes_)
        {
            rotate_();
            written_bytes_ = formatted.size();
            active_file_.write(formatted);
            archive_();
        }
        else
        {
            active_file_.write(formatted);
        }
    }

    void flush_() override { active_file_.flush(); }

private:
    void rotate_()
    {
        using spdlog::details::os::path_exists;
        active_file_.close();
        for (std::uint64_t i = kept_files_; i >= 1; --i)
        {
            const std::string source = rotated_name(base_path_, i - 1);
            const std::string target = rotated_name(base_path_, i);
            if (path_exists(source))
            {
                move_or_throw_(source, target);
            }
            else if (path_exists(source + archive_suffix_))
            {
                move_or_throw_(source + archive_suffix_, target + archive_suffix_);
            }
        }
        move_or_throw_(base_path_, rotated_name(base_path_, 0));
        active_file_.reopen(true);
    }

    // A failed move leaves a fresh, empty active file behind, so the log
    // cannot grow past its limit, and reports the failure.
    void move_or_throw_(const std::string& source, const std::string& target)
    {
        if (move_file_(source, target))
        {
            return;
        }
        const int error = errno;
        active_file_.reopen(true);
        written_bytes_ = 0;
        spdlog::throw_spdlog_ex("rotating_archive_file_sink: failed renaming " + source + " to " + target,
                                error);
    }

    static bool move_file_(const std::string& source, const std::string& target)
    {
        using spdlog::details::os::remove_if_exists;
        using spdlog::details::os::rename;
        (void)remove_if_exists(target);
        if (rename(source, target) == 0)
        {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        (void)remove_if_exists(target);
        return rename(source, target) == 0;
    }

    void archive_()
    {
        if (!on_rotated_ || kept_files_ == 0)
        {
            return;
        }
        const std::string newest = rotated_name(base_path_, 0);
        if (spdlog::details::os::path_exists(newest))
        {
            on_rotated_(newest);
        }
    }

    std::string base_path_;
    std::uint64_t size_limit_;
    std::uint64_t kept_files_;
    std::uint64_t written_bytes_ = 0;
    spdlog::details::file_helper active_file_;
    std::string archive_suffix_;
    archive_callback on_rotated_;
};

}  // namespace Brix
