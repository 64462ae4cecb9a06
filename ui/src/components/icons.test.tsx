import { render } from '@testing-library/react';
import { ICON_NAMES, Icon } from './icons';

describe('icons', () => {
  // Drawings are joined from subpaths; a relative move left at the start of a later one would silently
  // shift it, and a malformed number would drop the rest of the drawing.
  it.each(ICON_NAMES)('%s is one path of absolute subpaths and well-formed numbers', (name) => {
    const { container } = render(<Icon name={name} />);
    const paths = container.querySelectorAll('svg > *');
    expect(paths).toHaveLength(1);
    const d = paths[0].getAttribute('d') ?? '';
    expect(d).toMatch(/^M/);
    expect(d).not.toMatch(/m/);
    expect(d).toMatch(/^([MLHVCSQTAZmlhvcsqtaz]|[-+]?(\d+\.?\d*|\.\d+)|[\s,])+$/i);
    expect(d).not.toMatch(/NaN|e[-+]/);
  });

  // The player's drawings, subpath by subpath; a relative move that starts a subpath is written as an
  // absolute one, and a rounded rectangle as its outline.
  it.each([
    ['previous', 'M6 6v12M18 6.5 10 12l8 5.5z'],
    ['play', 'M8 6.5 18 12 8 17.5z'],
    ['pause', 'M9 6.5v11M15 6.5v11'],
    ['stop', 'M8.5 7h7a1.5 1.5 0 0 1 1.5 1.5v7a1.5 1.5 0 0 1 -1.5 1.5h-7a1.5 1.5 0 0 1 -1.5 -1.5v-7a1.5 1.5 0 0 1 1.5 -1.5z'],
    ['volumeHigh', 'M5 9v6h4l5 4V5l-5 4zM18 9.5a4.5 4.5 0 0 1 0 5M20 7a8 8 0 0 1 0 10'],
    ['volumeLow', 'M5 9v6h4l5 4V5l-5 4zM18 10a3 3 0 0 1 0 4'],
    ['volumeMuted', 'M5 9v6h4l5 4V5l-5 4zM17 9l4 6M21 9l-4 6'],
    ['device', 'M6 6h12a2 2 0 0 1 2 2v6a2 2 0 0 1 -2 2h-12a2 2 0 0 1 -2 -2v-6a2 2 0 0 1 2 -2zM8 20h8M12 16v4'],
    ['mini', 'M6 5h12a3 3 0 0 1 3 3v8a3 3 0 0 1 -3 3h-12a3 3 0 0 1 -3 -3v-8a3 3 0 0 1 3 -3zM3 10h18M10 12l5 3-5 3z'],
    ['return', 'M7 7h10v10H7zM11 3h10v10M11 3H7a4 4 0 0 0-4 4v4'],
    ['pin', 'M9 4h6M10 4v5l-3 4v1h10v-1l-3-4V4M12 14v6'],
    ['shuffle', 'M3 7h4.5a4.8 4.8 0 0 1 3.5 1.5L21 18M17 18H21V14M3 17h4.5a4.8 4.8 0 0 0 3.5-1.5L21 6M17 6H21V10'],
    ['repeat', 'M17 2l4 4-4 4M3 11V9a3 3 0 0 1 3-3h15M7 22l-4-4 4-4M21 13v2a3 3 0 0 1-3 3H3'],
  ] as const)('%s is drawn as the player draws it', (name, drawing) => {
    const { container } = render(<Icon name={name} />);
    expect(container.querySelector('path')?.getAttribute('d')).toBe(drawing);
  });

  it('carry their state in classes and stay hidden from assistive technology', () => {
    const { container } = render(<Icon name="star" filled size={18} />);
    const svg = container.querySelector('svg')!;
    expect(svg).toHaveAttribute('class', 'icon icon-star icon-size-18 is-filled');
    expect(svg).toHaveAttribute('aria-hidden', 'true');
  });
});
