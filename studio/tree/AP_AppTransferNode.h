// A tree item that stands for an application a debugged process is sending
// to the studio: it shows the transfer's progress, and once the document has
// arrived it opens the application and starts its debug session on the
// connection that delivered it.
#pragma once

#include "studio/tree/AP_NodeHandler.h"

class SocketClient;
class Var;

class AppTransferNode : public NodeHandler, public EventListener {
  DT_OBJECT(AppTransferNode, NodeHandler)

public:
  AppTransferNode();
  ~AppTransferNode() override;

  // "Receiving Name", with " (n%)" once part of the document arrived.
  String GetLabel() override;
  void GetImages(String& image, String& selectedImage, String& overlay1, String& overlay2) override;

  // Listens to the connection and asks it for the application.
  void Start(SocketClient* connection);
  // The connection's "DataReceived" and "ReadProgress".
  void OnEvent(EventRecord& record) override;
  void OnConnectionEvent(const String& name, const Var& args);

  int32_t GetPercent() const { return m_percent; }

private:
  void Receive(const Var& data, SocketClient* source);

  int32_t m_percent = 0;
};
