#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace kelvari::gtk {

// Hands an address the link policy allowed to the user's default handler (browser, mail
// program, telephone app). The setting KELVARI_OPENER replaces the desktop's handler with a
// command that receives the address as its last argument; it is started directly, never
// through a shell, so no character of the address can change what runs.
class SystemOpener {
 public:
  // Empty error text on success.
  using Done = std::function<void(const std::string& error)>;

  SystemOpener();

  void open(const std::string& url, GtkWindow* parent, Done done) const;

 private:
  std::string command_;  // from KELVARI_OPENER; empty means the desktop's default handler
};

}  // namespace kelvari::gtk
