/* Plain C interface to the WebRTC audio-processing echo canceller. */
#ifndef COBBLEWICK_WEBRTC_AEC_H
#define COBBLEWICK_WEBRTC_AEC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct webrtc_aec webrtc_aec;

/* 1 when the library is linked in. */
int webrtc_aec_is_available(void);

/* NULL unless 1 <= sampleRate, sampleRate / 100 <= 480 and channels == 1. */
webrtc_aec *webrtc_aec_create(int sampleRate, int channels);

/* NULL is ignored. */
void webrtc_aec_destroy(webrtc_aec *handle);

/* Clears all echo state; the configuration stays. NULL is ignored. */
void webrtc_aec_reset(webrtc_aec *handle);

/* Cleans one 10 ms frame of nearEnd in place against farEnd (which may be NULL).
 * frames must equal sampleRate / 100. Returns 0 on success, -1 on any failure. */
int webrtc_aec_process(webrtc_aec *handle, const int16_t *farEnd, int16_t *nearEnd, int frames);

#ifdef __cplusplus
}
#endif

#endif
