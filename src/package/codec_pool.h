// Compressors and decompressors kept for reuse by every thread of the process: making one costs
// more than deflating a small picture or a chunk of a package. A call borrows one for its own
// length and gives it back; the pool frees them when the process ends.
//
// They are not kept in thread_local objects: MinGW-w64's GCC frees a thread's emulated
// thread-local storage before it runs the destructors of the thread's objects (GCC bug 80816,
// mingw-w64 bug 527), so a worker thread that ended corrupted the heap of the Windows build.
// Plain C++; no Qt.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

namespace maplens {

// The idle codecs of one kind (`Codec*` made by the caller, freed by `Free`).
template <typename Codec, void (*Free)(Codec*)>
class CodecPool {
  public:
    CodecPool() = default;
    CodecPool(const CodecPool&) = delete;
    CodecPool& operator=(const CodecPool&) = delete;
    ~CodecPool() {
        for (Codec* codec : idle_) Free(codec);
    }

    // A codec for one call: an idle one, else a new one from `make`; null when none can be made.
    // It goes back to the pool when the loan ends.
    class Loan {
      public:
        Loan(CodecPool& pool, Codec* codec) : pool_(pool), codec_(codec) {}
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;
        ~Loan() {
            if (codec_ != nullptr) pool_.GiveBack(codec_);
        }
        Codec* get() const { return codec_; }

      private:
        CodecPool& pool_;
        Codec* codec_;
    };

    template <typename Make>
    Loan Borrow(Make&& make) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!idle_.empty()) {
                Codec* codec = idle_.back();
                idle_.pop_back();
                return Loan(*this, codec);
            }
        }
        return Loan(*this, std::forward<Make>(make)());
    }

  private:
    void GiveBack(Codec* codec) {
        const std::lock_guard<std::mutex> lock(mutex_);
        idle_.push_back(codec);
    }

    std::mutex mutex_;
    std::vector<Codec*> idle_;
};

}  // namespace maplens
