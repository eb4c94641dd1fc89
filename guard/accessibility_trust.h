// The Accessibility trust check: the launch sequence asks it (once with the system's prompt),
// and the guard asks it, without a prompt, before falling back to a session-level tap.
#pragma once

namespace touchmute {

class AccessibilityTrust {
 public:
  virtual ~AccessibilityTrust() = default;
  // AXIsProcessTrusted: never prompts.
  virtual bool isProcessTrusted() = 0;
  // AXIsProcessTrustedWithOptions with the prompt option: when not trusted, the system shows
  // its prompt and the call returns false at once.
  virtual bool isProcessTrustedWithPrompt() = 0;
};

}  // namespace touchmute
