import { act, renderHook } from '@testing-library/react';
import { useNavigation } from './useNavigation';

describe('navigation', () => {
  it('returns from an album to the artist screen it was opened from, and from the artist to its origin', () => {
    const { result } = renderHook(() => useNavigation());
    act(() => result.current.navigate('albums'));
    act(() => result.current.openArtist('Nova', 'album'));
    act(() => result.current.openAlbum('Blue\0Nova\0folder:m/blue'));
    expect(result.current).toMatchObject({ view: 'album', selectedAlbumKey: 'Blue\0Nova\0folder:m/blue' });
    act(() => result.current.backFromAlbum());
    expect(result.current).toMatchObject({ view: 'artist', selectedArtist: 'Nova', selectedAlbumKey: null });
    act(() => result.current.backFromArtist());
    expect(result.current.view).toBe('albums');
  });

  it('sends an artist opened from an album back to where the album came from', () => {
    const { result } = renderHook(() => useNavigation());
    act(() => result.current.navigate('dashboard'));
    act(() => result.current.openAlbum('Blue\0Nova\0'));
    act(() => result.current.openArtist('Nova'));
    act(() => result.current.backFromArtist());
    expect(result.current.view).toBe('dashboard');
  });

  it('clears the other selections when one is made', () => {
    const { result } = renderHook(() => useNavigation());
    act(() => result.current.showArtistTracks('Nova', 'album'));
    expect(result.current).toMatchObject({ view: 'tracks', artistTrackFilter: 'Nova', artistTrackFilterMode: 'album' });
    act(() => result.current.selectPlaylist('manual', '3'));
    expect(result.current).toMatchObject({ artistTrackFilter: null, selectedPlaylist: { kind: 'manual', id: '3' } });
    act(() => result.current.openAlbum('A\0\0'));
    expect(result.current.selectedPlaylist).toBeNull();
  });
});
