// Thread-local slots on pthread keys.
#include "platform/kernel/Kernel.h"

#include <pthread.h>

namespace plat {

static_assert(sizeof(pthread_key_t) <= sizeof(unsigned), "a pthread key must fit the slot's key field");

// If no key can be created the slot stays invalid: Get then answers null and Set drops its value.
TlsSlot::TlsSlot(void (*destructor)(void*)) {
  pthread_key_t key;
  m_valid = pthread_key_create(&key, destructor) == 0;
  m_key = m_valid ? unsigned(key) : 0;
}

TlsSlot::~TlsSlot() {
  // Deleting a key runs no destructor, so values that threads still hold are left to them.
  if (m_valid)
    pthread_key_delete(pthread_key_t(m_key));
}

void* TlsSlot::Get() const {
  return m_valid ? pthread_getspecific(pthread_key_t(m_key)) : nullptr;
}

void TlsSlot::Set(void* value) {
  if (m_valid)
    pthread_setspecific(pthread_key_t(m_key), value);
}

}  // namespace plat
